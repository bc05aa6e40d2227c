#include "Murmora/Audio/AudioStreamTranscriber.h"

#include <algorithm>
#include <chrono>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/Progress.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/TranscribeTask.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "Platform/Async/Spawn.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Text/UnicodeText.h"

namespace Murmora {

using TessaronCore::Logging;

namespace {

constexpr float sampleRate = 16000;
constexpr auto idleWait = std::chrono::milliseconds(100);
const std::string waitingText = "Waiting for speech...";

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const WhisperError& whisperError) {
        return whisperError.message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

std::size_t characterCount(const std::string& text) {
    return TessaronCore::graphemeClusters(text).size();
}

}  // namespace

AudioStreamTranscriber::AudioStreamTranscriber(
    std::shared_ptr<AudioEncoding> audioEncoder,
    std::shared_ptr<FeatureExtracting> featureExtractor,
    std::shared_ptr<SegmentSeeking> segmentSeeker, std::shared_ptr<TextDecoding> textDecoder,
    std::shared_ptr<WhisperTokenizer> tokenizer, std::shared_ptr<AudioProcessing> audioProcessor,
    DecodingOptions decodingOptions, int requiredSegmentsForConfirmation, float silenceThreshold,
    int compressionCheckWindow, bool useVAD, StateChangeCallback stateChangeCallback,
    Async::Clock& clock, RecordPermissionRequest requestRecordPermission)
    : stateChangeCallback_(std::move(stateChangeCallback)),
      // A negative count would ask for more unconfirmed segments than a pass has.
      requiredSegmentsForConfirmation_(std::max(requiredSegmentsForConfirmation, 0)),
      useVAD_(useVAD),
      silenceThreshold_(silenceThreshold),
      compressionCheckWindow_(compressionCheckWindow),
      transcribeTask_(std::make_unique<TranscribeTask>(
          TranscriptionTimings{}, std::make_shared<Progress>(), audioProcessor,
          std::move(audioEncoder), std::move(featureExtractor), std::move(segmentSeeker),
          std::move(textDecoder), std::move(tokenizer))),
      audioProcessor_(std::move(audioProcessor)),
      decodingOptions_(std::move(decodingOptions)),
      clock_(clock),
      requestRecordPermission_(std::move(requestRecordPermission)) {
    if (!requestRecordPermission_)
        requestRecordPermission_ = [] { return AudioProcessor::requestRecordPermission(); };
}

AudioStreamTranscriber::~AudioStreamTranscriber() = default;

AudioStreamTranscriber::State AudioStreamTranscriber::state() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

template <class Change>
void AudioStreamTranscriber::assign(Change&& change) {
    State oldState;
    State newState;
    {
        std::lock_guard lock(stateMutex_);
        oldState = state_;
        std::forward<Change>(change)(state_);
        newState = state_;
    }
    if (stateChangeCallback_)
        stateChangeCallback_(oldState, newState);
}

Async::Task<void> AudioStreamTranscriber::startStreamTranscription() {
    co_await enter();
    if (state_.isRecording)
        co_return;
    const bool granted = co_await requestRecordPermission_();
    // Another start may have run while we waited for the answer.
    if (state_.isRecording)
        co_return;
    if (!granted) {
        Logging::error("Microphone access was not granted.");
        throw WhisperError(WhisperError::Case::microphoneUnavailable,
                           "Microphone access was not granted.");
    }
    assign([](State& s) { s.isRecording = true; });
    ++recording_;
    // The new capture starts empty: positions into the old one mean nothing in it.
    assign([](State& s) { s.lastBufferSize = 0; });
    assign([](State& s) { s.lastConfirmedSegmentEndSeconds = 0; });

    std::weak_ptr<AudioStreamTranscriber> weak = weak_from_this();
    std::exception_ptr failure;
    try {
        audioProcessor_->startRecordingLive(std::nullopt, [weak](const std::vector<float>&) {
            Async::spawn(Async::ThreadPool::shared(), [weak]() -> Async::Task<void> {
                const auto self = weak.lock();
                if (self)
                    co_await self->handleAudioBuffer();
            });
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        assign([](State& s) { s.isRecording = false; });
        audioProcessor_->stopRecording();
        std::rethrow_exception(failure);
    }
    Logging::info("Realtime transcription has started");
    co_await runLoop();
}

Async::Task<void> AudioStreamTranscriber::stopStreamTranscription() {
    co_await enter();
    assign([](State& s) { s.isRecording = false; });
    audioProcessor_->stopRecording();
    Logging::info("Realtime transcription has ended");
}

Async::Task<void> AudioStreamTranscriber::runLoop() {
    co_await enter();
    const std::uint64_t recording = recording_;
    while (state_.isRecording && recording_ == recording) {
        std::exception_ptr failure;
        try {
            co_await transcribeNewAudio();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        // The failure of a pass over an earlier recording must not end the one now running.
        if (recording_ != recording)
            break;
        Logging::error("Error: " + describe(failure));
        // A recording whose passes have stopped must not go on capturing unseen.
        assign([](State& s) { s.isRecording = false; });
        audioProcessor_->stopRecording();
        break;
    }
}

Async::Task<void> AudioStreamTranscriber::handleAudioBuffer() {
    co_await enter();
    std::vector<float> levels = audioProcessor_->relativeEnergy();
    assign([&](State& s) { s.bufferEnergy = std::move(levels); });
}

Async::Task<void> AudioStreamTranscriber::handleProgress(TranscriptionProgress progress) {
    co_await enter();
    const int fallbacks = static_cast<int>(progress.timings.totalDecodingFallbacks);
    if (characterCount(progress.text) < characterCount(state_.currentText)) {
        if (fallbacks == state_.currentFallbacks) {
            const std::string finished = state_.currentText;
            assign([&](State& s) { s.unconfirmedText.push_back(finished); });
        } else {
            Logging::info("Fallback occured:", fallbacks);
        }
    }
    assign([&](State& s) { s.currentText = progress.text; });
    assign([&](State& s) { s.currentFallbacks = fallbacks; });
}

Async::Task<void> AudioStreamTranscriber::handleProgressOfRecording(
    std::uint64_t recording, TranscriptionProgress progress) {
    co_await enter();
    if (recording != recording_)
        co_return;
    co_await handleProgress(std::move(progress));
}

Async::Task<void> AudioStreamTranscriber::waitForAudio() {
    if (state_.currentText.empty())
        assign([](State& s) { s.currentText = waitingText; });
    co_await Async::sleep(clock_, idleWait);
}

Async::Task<void> AudioStreamTranscriber::transcribeNewAudio() {
    co_await enter();
    const std::vector<float> samples = audioProcessor_->audioSamples();
    const auto newSamples = static_cast<std::int64_t>(samples.size()) - state_.lastBufferSize;
    const float newSeconds = static_cast<float>(newSamples) / sampleRate;
    if (newSeconds <= 1.0f) {
        co_await waitForAudio();
        co_return;
    }
    if (useVAD_) {
        const bool voice = AudioProcessor::isVoiceDetected(audioProcessor_->relativeEnergy(),
                                                           newSeconds, silenceThreshold_);
        if (!voice) {
            Logging::debug("No voice detected, skipping transcribe");
            co_await waitForAudio();
            co_return;
        }
    }
    const auto captured = static_cast<std::int64_t>(samples.size());
    assign([&](State& s) { s.lastBufferSize = captured; });
    const std::uint64_t recording = recording_;
    const std::shared_ptr<TranscriptionResult> result = co_await transcribe(samples);
    // A stop and a new start while the pass ran: its segments are times in the old capture.
    if (recording != recording_)
        co_return;
    assign([](State& s) { s.currentText.clear(); });
    assign([](State& s) { s.unconfirmedText.clear(); });
    confirmSegments(result->segments());
}

void AudioStreamTranscriber::confirmSegments(const std::vector<TranscriptionSegment>& segments) {
    const auto required = static_cast<std::size_t>(requiredSegmentsForConfirmation_);
    if (segments.size() <= required) {
        assign([&](State& s) { s.unconfirmedSegments = segments; });
        return;
    }
    const auto split = segments.end() - static_cast<std::ptrdiff_t>(required);
    const std::vector<TranscriptionSegment> candidates(segments.begin(), split);
    const std::vector<TranscriptionSegment> rest(split, segments.end());
    const float candidatesEnd = candidates.back().end;
    if (candidatesEnd > state_.lastConfirmedSegmentEndSeconds) {
        assign([&](State& s) { s.lastConfirmedSegmentEndSeconds = candidatesEnd; });
        const auto& confirmed = state_.confirmedSegments;
        const bool known = std::search(confirmed.begin(), confirmed.end(), candidates.begin(),
                                       candidates.end()) != confirmed.end();
        if (!known) {
            assign([&](State& s) {
                s.confirmedSegments.insert(s.confirmedSegments.end(), candidates.begin(),
                                           candidates.end());
            });
        }
    }
    assign([&](State& s) { s.unconfirmedSegments = rest; });
}

Async::Task<std::shared_ptr<TranscriptionResult>> AudioStreamTranscriber::transcribe(
    const std::vector<float>& samples) {
    co_await enter();
    DecodingOptions options = decodingOptions_;
    options.clipTimestamps = {state_.lastConfirmedSegmentEndSeconds};
    const int window = compressionCheckWindow_;
    const std::uint64_t recording = recording_;
    std::weak_ptr<AudioStreamTranscriber> weak = weak_from_this();
    TranscriptionCallback callback = [weak, options, window,
                                      recording](const TranscriptionProgress& progress) {
        Async::spawn(Async::ThreadPool::shared(),
                     [weak, progress, recording]() -> Async::Task<void> {
                         const auto self = weak.lock();
                         if (self)
                             co_await self->handleProgressOfRecording(recording, progress);
                     });
        return shouldStopDecoding(progress, options, window);
    };
    std::shared_ptr<TranscriptionResult> result =
        co_await transcribeTask_->transcribe(samples, options, callback);
    co_return result;
}

std::optional<bool> AudioStreamTranscriber::shouldStopDecoding(
    const TranscriptionProgress& progress, const DecodingOptions& options,
    int compressionCheckWindow) {
    const auto window = static_cast<std::ptrdiff_t>(std::max(compressionCheckWindow, 0));
    if (static_cast<std::ptrdiff_t>(progress.tokens.size()) > window) {
        const std::vector<int> recent(progress.tokens.end() - window, progress.tokens.end());
        const float ratio = TextUtilities::compressionRatio(recent);
        if (ratio > options.compressionRatioThreshold.value_or(0))
            return false;
    }
    if (progress.avgLogprob && options.logProbThreshold &&
        *progress.avgLogprob < *options.logProbThreshold)
        return false;
    return std::nullopt;
}

}  // namespace Murmora
