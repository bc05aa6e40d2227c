// The fixed-window mode of the Whisper provider: 30-second windows decoded once each, with the
// no-speech gate (and its rescue of confident windows), the loop drop, and the window flush and
// stop.

#include <algorithm>

#include "Murmora/Engine/Murmora.h"
#include "TembraApp/Transcription/MurmoraTranscriptionProvider.h"
#include "TembraApp/Transcription/ProviderLogText.h"
#include "TembraCore/Transcription/NonSpeechMarker.h"

namespace TembraApp {

namespace provider_legacy_detail {

using namespace provider_log_text;

constexpr double noSpeechGate = 0.6;
constexpr std::size_t rescueMinimumSegments = 3;
constexpr double rescueMinimumAvgLogprob = -1.0;

std::string trimmedText(std::string_view text) {
    const char* space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace provider_legacy_detail

using provider_legacy_detail::printed;

Async::Task<void> MurmoraTranscriptionProvider::legacyIngest(
    const TembraCore::CapturedSamples& frame) {
    if (frame.samples.size() > maxFrameSamples) {
        log_.warn(
            printed("legacy frame refused %s samples=%zu", speakerName_, frame.samples.size()));
        co_return;
    }
    bool startsWindow = false;
    std::int64_t anchorWallMs = 0;
    std::optional<std::pair<std::vector<float>, std::uint64_t>> window;
    {
        std::lock_guard guard(lock_);
        if (!windowFirstHostTime_) {
            windowFirstHostTime_ = frame.hostTime;
            startsWindow = true;
        }
        windowBuffer_.insert(windowBuffer_.end(), frame.samples.begin(), frame.samples.end());
        if (static_cast<std::int64_t>(windowBuffer_.size()) >= windowSamples_) {
            window.emplace(std::move(windowBuffer_), *windowFirstHostTime_);
            windowBuffer_.clear();
            windowFirstHostTime_.reset();
        }
        anchorWallMs = anchor_.anchorWallMs;
    }
    if (startsWindow)
        yieldEvent(
            TembraCore::ProviderEvent::progress(anchorWallMs + hostMilliseconds(frame.hostTime)));
    if (window)
        co_await decodeLegacyWindow(std::move(window->first), window->second);
}

Async::Task<void> MurmoraTranscriptionProvider::decodeLegacyWindow(std::vector<float> samples,
                                                                   std::uint64_t firstHostTime) {
    if (samples.empty())
        co_return;
    std::optional<GatedDecode> decode;
    bool cancelled = false;
    try {
        decode = co_await gatedDecode(samples, {});
    } catch (const Async::CancellationError&) {
        cancelled = true;
    } catch (...) {
    }
    if (cancelled)
        co_return;
    if (!decode) {
        recordDecodeFailure("inference");
        co_return;
    }
    recordDecodeSuccess();
    emitLegacyWindow(*decode, samples, firstHostTime);
}

void MurmoraTranscriptionProvider::emitLegacyWindow(const GatedDecode& decode,
                                                    const std::vector<float>& samples,
                                                    std::uint64_t firstHostTime) {
    using namespace provider_legacy_detail;
    std::vector<Murmora::TranscriptionSegment> segments;
    for (const auto& result : decode.results) {
        if (!result)
            continue;
        for (auto& segment : result->segments())
            segments.push_back(std::move(segment));
    }
    std::string title = "legacy window";
    const std::optional<double> firstLogprob =
        segments.empty() ? std::nullopt : std::optional<double>(segments.front().avgLogprob);
    std::string noSpeech = "noSpeech=- nsStep=- nsArgmax=-";
    if (decode.noSpeech)
        noSpeech = printed("noSpeech=%.2f nsStep=%lld nsArgmax=%lld", decode.noSpeech->probability,
                           static_cast<long long>(decode.noSpeech->step),
                           static_cast<long long>(decode.noSpeech->argmax));
    std::string detail =
        printed("%s windowSec=%.2f decodeMs=%lld %s avgLogprob=%s", speakerName_,
                static_cast<double>(samples.size()) / sampleRate,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(decode.transcribeDuration)
                        .count()),
                noSpeech.c_str(), seconds(firstLogprob).c_str());

    if (decode.noSpeech && decode.noSpeech->probability >= noSpeechGate) {
        const bool rescued = segments.size() >= rescueMinimumSegments && firstLogprob &&
                             *firstLogprob >= rescueMinimumAvgLogprob;
        if (!rescued) {
            log_.debug(title + " no-speech " + detail + " segs=" + std::to_string(segments.size()));
            return;
        }
        title += " rescued";
    }
    if (decode.loop) {
        const auto dropped = static_cast<std::size_t>(std::clamp<std::int64_t>(
            decode.loop->droppedSegments, 0, static_cast<std::int64_t>(segments.size())));
        segments.resize(segments.size() - dropped);
        title += " loop";
        detail += printed(" period=%lld repeats=%lld droppedSegs=%lld",
                          static_cast<long long>(decode.loop->cycle.period),
                          static_cast<long long>(decode.loop->cycle.repeats),
                          static_cast<long long>(decode.loop->droppedSegments));
    }
    log_.debug(title + " " + detail + " segs=" + std::to_string(segments.size()));

    const std::int64_t windowStartMs = hostMilliseconds(firstHostTime);
    std::int64_t anchorWallMs = 0;
    {
        std::lock_guard guard(lock_);
        anchorWallMs = anchor_.anchorWallMs;
    }
    for (const auto& segment : segments) {
        TembraCore::TranscribedSegment out;
        out.startOffsetMs = windowStartMs + static_cast<std::int64_t>(segment.start * 1000.0);
        out.endOffsetMs = windowStartMs + static_cast<std::int64_t>(segment.end * 1000.0);
        out.startWall = anchorWallMs + out.startOffsetMs;
        out.endWall = anchorWallMs + out.endOffsetMs;
        out.speaker = speaker_;
        out.confidence = confidence(segment.avgLogprob);
        out.isFinal = true;
        out.text = TembraCore::NonSpeechMarker::stripped(trimmedText(segment.text));
        if (out.text.empty())
            continue;
        yieldEvent(TembraCore::ProviderEvent::segment(std::move(out)));
    }
}

Async::Task<void> MurmoraTranscriptionProvider::legacyFlush() {
    std::vector<float> samples;
    std::uint64_t firstHostTime = 0;
    std::int64_t anchorWallMs = 0;
    {
        std::lock_guard guard(lock_);
        if (!windowBuffer_.empty() && windowFirstHostTime_) {
            samples = std::move(windowBuffer_);
            firstHostTime = *windowFirstHostTime_;
            anchorWallMs = anchor_.anchorWallMs;
        }
        windowBuffer_.clear();
        windowFirstHostTime_.reset();
    }
    if (samples.empty()) {
        log_.info(printed("legacy flush %s samples=0", speakerName_));
        co_return;
    }
    const std::size_t count = samples.size();
    co_await decodeLegacyWindow(std::move(samples), firstHostTime);
    yieldEvent(TembraCore::ProviderEvent::progress(
        anchorWallMs + hostMilliseconds(firstHostTime) +
        static_cast<std::int64_t>(static_cast<double>(count) / sampleRate * 1000)));
    log_.info(printed("legacy flush %s samples=%zu", speakerName_, count));
}

Async::Task<void> MurmoraTranscriptionProvider::legacyStop() {
    std::optional<Async::TaskHandle<void>> task;
    std::vector<float> tail;
    std::optional<std::uint64_t> firstHostTime;
    std::optional<Async::Channel<TembraCore::ProviderEvent>> output;
    {
        std::lock_guard guard(lock_);
        task = std::move(consumeTask_);
        consumeTask_.reset();
        tail = std::move(windowBuffer_);
        windowBuffer_.clear();
        firstHostTime = windowFirstHostTime_;
        windowFirstHostTime_.reset();
        output = outputContinuation_;
    }
    if (task)
        task->cancel();
    if (!tail.empty() && firstHostTime && output)
        co_await decodeLegacyWindow(std::move(tail), *firstHostTime);
    {
        std::lock_guard guard(lock_);
        outputContinuation_.reset();
    }
    if (output)
        output->finish();
    errorStream_.finish();
}

}  // namespace TembraApp
