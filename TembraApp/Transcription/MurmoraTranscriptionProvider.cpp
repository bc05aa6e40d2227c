#include "TembraApp/Transcription/MurmoraTranscriptionProvider.h"

#include <algorithm>
#include <cmath>

#include "Murmora/Engine/Murmora.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/Transcription/ProviderLogText.h"
#include "TembraCore/Transcription/InterimDisplayPolicy.h"
#include "TembraCore/Transcription/NonSpeechMarker.h"
#include "TembraCore/Transcription/SegmentEvidence.h"
#include "TembraCore/Transcription/StreamingConstants.h"
#include "TembraCore/Transcription/StreamingGates.h"

namespace TembraApp {

namespace murmora_provider_detail {

using namespace provider_log_text;

std::string trimmed(std::string_view text) {
    const char* space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

Murmora::DecodingOptions decodingOptions(const std::optional<std::string>& language,
                                         std::vector<float> clipTimestamps,
                                         const std::vector<int>& suppressedTokens) {
    Murmora::DecodingOptions options;
    options.verbose = false;
    options.task = Murmora::DecodingTask::transcribe;
    options.language = language;
    options.temperature = 0;
    options.temperatureIncrementOnFallback = 0.2f;
    options.temperatureFallbackCount = 0;
    options.sampleLength = 224;
    options.topK = 5;
    options.usePrefillPrompt = true;
    options.detectLanguage = false;
    options.skipSpecialTokens = true;
    options.withoutTimestamps = false;
    options.wordTimestamps = false;
    options.maxInitialTimestamp = std::nullopt;
    options.maxWindowSeek = std::nullopt;
    options.clipTimestamps = std::move(clipTimestamps);
    options.windowClipTime = 1.0f;
    options.promptTokens = std::nullopt;
    options.prefixTokens = std::nullopt;
    options.suppressBlank = false;
    options.suppressTokens = suppressedTokens;
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.firstTokenLogProbThreshold = std::nullopt;
    options.noSpeechThreshold = 0.6f;
    options.concurrentWorkerCount = 16;
    options.chunkingStrategy = std::nullopt;
    return options;
}

}  // namespace murmora_provider_detail

using murmora_provider_detail::printed;
using TembraCore::ProviderEvent;
using TembraCore::StreamSegment;

MurmoraTranscriptionProvider::MurmoraTranscriptionProvider(
    std::shared_ptr<Murmora::Murmora> murmora, Speaker speaker, std::optional<std::string> language,
    StreamingMode mode, std::shared_ptr<TembraCore::InferenceSerialGate> inferenceGate,
    std::shared_ptr<NoSpeechLogitsObserver> noSpeechObserver,
    std::shared_ptr<RepetitionGuardFilter> repetitionGuard, double windowSeconds,
    std::vector<int> suppressedTokens, HostClock hostClock)
    : murmora_(std::move(murmora)),
      inferenceGate_(std::move(inferenceGate)),
      noSpeechObserver_(std::move(noSpeechObserver)),
      repetitionGuard_(std::move(repetitionGuard)),
      suppressedTokens_(std::move(suppressedTokens)),
      speaker_(speaker),
      speakerName_(speaker == Speaker::mic ? "mic" : "system"),
      language_(std::move(language)),
      windowSamples_(sampleCount(windowSeconds)),
      mode_(std::move(mode)),
      hostClock_(hostClock ? std::move(hostClock) : HostClock(Audio::monotonicNanoseconds)) {}

Async::Channel<ProviderEvent> MurmoraTranscriptionProvider::start(
    Async::Channel<TembraCore::CapturedSamples> frames, Speaker, TembraCore::SyncAnchor anchor) {
    Async::Channel<ProviderEvent> events;
    {
        std::lock_guard guard(lock_);
        anchor_ = anchor;
        outputContinuation_ = events;
        sessionFinishClaimed_ = false;
    }
    std::weak_ptr<MurmoraTranscriptionProvider> weak = weak_from_this();
    auto handle =
        Async::spawn(Async::ThreadPool::shared(), [weak, frames] { return consume(weak, frames); });
    std::lock_guard guard(lock_);
    // A stream that was already over may have finished the session before the handle is kept.
    if (!sessionFinishClaimed_)
        consumeTask_ = std::move(handle);
    return events;
}

Async::Task<void> MurmoraTranscriptionProvider::consume(
    std::weak_ptr<MurmoraTranscriptionProvider> weak,
    Async::Channel<TembraCore::CapturedSamples> frames) {
    const std::shared_ptr<MurmoraTranscriptionProvider> self = weak.lock();
    if (!self)
        co_return;
    while (auto frame = co_await frames.next()) {
        const bool cancelledBefore = co_await Async::isCancelled();
        if (cancelledBefore)
            break;
        co_await self->acquireLane();
        const bool cancelledInLane = co_await Async::isCancelled();
        if (cancelledInLane) {
            self->releaseLane();
            break;
        }
        try {
            if (self->mode_.isStreaming())
                co_await self->ingestFrame(*frame, *self->mode_.streamingConfig);
            else
                co_await self->legacyIngest(*frame);
        } catch (...) {
            self->log_.error(printed("murmora frame ingestion failed on %s", self->speakerName_));
        }
        self->releaseLane();
        self->countFrame();
    }
    self->resumeAllFrameWaiters();
    {
        std::lock_guard guard(self->lock_);
        if (self->sessionFinishClaimed_)
            co_return;
        self->sessionFinishClaimed_ = true;
        self->consumeTask_.reset();
    }
    self->errorStream_.yield(TembraCore::TranscriptionProviderError::streamEndedUnexpectedly);
    co_await self->acquireLane();
    co_await self->modeStop();
    self->releaseLane();
}

Async::Task<void> MurmoraTranscriptionProvider::acquireLane() {
    auto take = [this](Async::Continuation<void> turn) {
        std::unique_lock guard(lock_);
        if (!laneHeld_) {
            laneHeld_ = true;
            guard.unlock();
            turn.resume();
            return;
        }
        laneWaiters_.push_back(std::move(turn));
    };
    co_await Async::withContinuation<void>(take);
}

void MurmoraTranscriptionProvider::releaseLane() {
    std::unique_lock guard(lock_);
    if (laneWaiters_.empty()) {
        laneHeld_ = false;
        return;
    }
    Async::Continuation<void> next = std::move(laneWaiters_.front());
    laneWaiters_.pop_front();
    guard.unlock();
    next.resume();
}

void MurmoraTranscriptionProvider::countFrame() {
    std::vector<Async::Continuation<void>> due;
    {
        std::lock_guard guard(lock_);
        ++framesProcessed_;
        auto reached = [this](const auto& waiter) { return waiter.first <= framesProcessed_; };
        for (const auto& waiter : frameWaiters_) {
            if (reached(waiter))
                due.push_back(waiter.second);
        }
        std::erase_if(frameWaiters_, reached);
    }
    for (const auto& waiter : due)
        waiter.resume();
}

void MurmoraTranscriptionProvider::resumeAllFrameWaiters() {
    std::vector<std::pair<std::int64_t, Async::Continuation<void>>> waiters;
    {
        std::lock_guard guard(lock_);
        waiters.swap(frameWaiters_);
    }
    for (const auto& waiter : waiters)
        waiter.second.resume();
}

Async::Task<void> MurmoraTranscriptionProvider::settle(std::int64_t afterFrames) {
    auto wait = [this, afterFrames](Async::Continuation<void> reached) {
        std::unique_lock guard(lock_);
        if (framesProcessed_ >= afterFrames || !consumeTask_) {
            guard.unlock();
            reached.resume();
            return;
        }
        frameWaiters_.emplace_back(afterFrames, std::move(reached));
    };
    co_await Async::withContinuation<void>(wait);
}

Async::Task<void> MurmoraTranscriptionProvider::stop() {
    bool alreadyClaimed = false;
    {
        std::lock_guard guard(lock_);
        alreadyClaimed = sessionFinishClaimed_;
        sessionFinishClaimed_ = true;
    }
    if (alreadyClaimed)
        co_return;
    co_await acquireLane();
    co_await modeStop();
    releaseLane();
}

Async::Task<void> MurmoraTranscriptionProvider::modeStop() {
    if (mode_.isStreaming())
        co_await streamingStop(*mode_.streamingConfig);
    else
        co_await legacyStop();
}

Async::Task<void> MurmoraTranscriptionProvider::flush() {
    co_await acquireLane();
    bool active = false;
    {
        std::lock_guard guard(lock_);
        active = consumeTask_.has_value() && outputContinuation_.has_value();
    }
    if (!active) {
        releaseLane();
        co_return;
    }
    if (mode_.isStreaming())
        co_await streamingFlush(*mode_.streamingConfig);
    else
        co_await legacyFlush();
    yieldEvent(ProviderEvent::flushed());
    releaseLane();
}

void MurmoraTranscriptionProvider::setOnInterim(InterimHandler handler) {
    std::lock_guard guard(lock_);
    onInterim_ = std::move(handler);
}

void MurmoraTranscriptionProvider::setThermalState(TembraCore::ThermalState state) {
    std::lock_guard guard(lock_);
    thermalState_ = state;
}

TembraCore::ThermalState MurmoraTranscriptionProvider::thermalState() const {
    std::lock_guard guard(lock_);
    return thermalState_;
}

void MurmoraTranscriptionProvider::setOnRepeatedDecodeFailure(FailureHandler handler) {
    std::lock_guard guard(lock_);
    onRepeatedDecodeFailure_ = std::move(handler);
}

int MurmoraTranscriptionProvider::decodeFailureCount() const {
    std::lock_guard guard(lock_);
    return decodeFailures_.runLength;
}

void MurmoraTranscriptionProvider::recordDecodeFailure(const char* context) {
    int run = 0;
    bool repeated = false;
    FailureHandler handler;
    {
        std::lock_guard guard(lock_);
        run = decodeFailures_.runLength + 1;
        repeated = decodeFailures_.recordFailure();
        if (repeated)
            handler = onRepeatedDecodeFailure_;
    }
    log_.error(printed("murmora %s failed on %s consecutive=%d", context, speakerName_, run));
    errorStream_.yield(TembraCore::TranscriptionProviderError::inferenceFailed);
    if (!repeated)
        return;
    log_.error(
        printed("murmora decodes failing on %s — asking the meeting flow to pause", speakerName_));
    if (handler)
        handler(speaker_);
}

void MurmoraTranscriptionProvider::recordDecodeSuccess() {
    std::lock_guard guard(lock_);
    decodeFailures_.reset();
}

Async::Task<MurmoraTranscriptionProvider::GatedDecode> MurmoraTranscriptionProvider::gatedDecode(
    std::vector<float> samples, std::vector<float> clipTimestamps) {
    const auto requested = std::chrono::steady_clock::now();
    auto body = [this, &samples, &clipTimestamps, requested] {
        return decodeInsideGate(samples, clipTimestamps, requested);
    };
    GatedDecode decode = co_await inferenceGate_->run(body);
    co_return decode;
}

Async::Task<MurmoraTranscriptionProvider::GatedDecode>
MurmoraTranscriptionProvider::decodeInsideGate(const std::vector<float>& samples,
                                               const std::vector<float>& clipTimestamps,
                                               std::chrono::steady_clock::time_point requested) {
    if (noSpeechObserver_)
        noSpeechObserver_->reset();
    if (repetitionGuard_)
        repetitionGuard_->reset();
    std::optional<Murmora::DecodingOptions> options =
        murmora_provider_detail::decodingOptions(language_, clipTimestamps, suppressedTokens_);
    std::vector<float> audio = samples;
    Murmora::TranscriptionCallback noProgress;
    Murmora::SegmentDiscoveryCallback noSegments;
    const auto started = std::chrono::steady_clock::now();
    GatedDecode decode;
    decode.results =
        co_await murmora_->transcribe(std::move(audio), std::move(options), noProgress, noSegments);
    const auto ended = std::chrono::steady_clock::now();
    decode.transcribeDuration = ended - started;
    decode.totalDuration = ended - requested;
    if (noSpeechObserver_)
        decode.noSpeech = noSpeechObserver_->observation();
    if (repetitionGuard_) {
        std::vector<Murmora::TranscriptionSegment> all;
        for (const auto& result : decode.results) {
            if (!result)
                continue;
            for (auto& segment : result->segments())
                all.push_back(std::move(segment));
        }
        decode.loop = repetitionGuard_->loopVerdict(all);
    }
    co_return decode;
}

std::pair<std::vector<StreamSegment>, double> MurmoraTranscriptionProvider::buildRows(
    const GatedDecode& decode, const std::vector<float>& samples,
    std::int64_t droppedSegments) const {
    const auto tokenizer = murmora_->tokenizer();
    std::vector<Murmora::TranscriptionSegment> segments;
    for (const auto& result : decode.results) {
        if (!result)
            continue;
        for (auto& segment : result->segments())
            segments.push_back(std::move(segment));
    }
    const auto dropped = static_cast<std::size_t>(
        std::clamp<std::int64_t>(droppedSegments, 0, static_cast<std::int64_t>(segments.size())));
    segments.resize(segments.size() - dropped);

    const double duration = static_cast<double>(samples.size()) / sampleRate;
    double origin = 0;
    {
        std::lock_guard guard(lock_);
        origin = bufferFrame_.bufferOriginSessionSeconds();
    }
    double lastEnd = 0;
    std::vector<StreamSegment> rows;
    rows.reserve(segments.size());
    for (const auto& segment : segments) {
        const double end = std::min(duration, static_cast<double>(segment.end));
        const double start = std::min(end, static_cast<double>(segment.start));
        StreamSegment row;
        row.startSeconds = origin + start;
        row.endSeconds = origin + end;
        row.text = murmora_provider_detail::trimmed(segment.text);
        row.avgLogprob = segment.avgLogprob;
        row.audioDBFS = TembraCore::SegmentAudibility::level(samples, sampleRate, start, end);
        row.wordProbabilities = wordProbabilities(segment, tokenizer.get());
        rows.push_back(std::move(row));
        lastEnd = std::max(lastEnd, end);
    }
    return {std::move(rows), lastEnd};
}

std::optional<std::vector<double>> MurmoraTranscriptionProvider::wordProbabilities(
    const Murmora::TranscriptionSegment& segment, const Murmora::WhisperTokenizer* tokenizer) {
    if (!tokenizer || segment.tokens.size() != segment.tokenLogProbs.size())
        return std::nullopt;
    const int specialBegin = tokenizer->specialTokens().specialTokenBegin;
    std::vector<int> kept;
    std::vector<double> logProbs;
    for (std::size_t i = 0; i < segment.tokens.size(); ++i) {
        const int id = segment.tokens[i];
        if (id >= specialBegin)
            continue;
        const auto entry = segment.tokenLogProbs[i].find(id);
        if (entry == segment.tokenLogProbs[i].end())
            return std::nullopt;
        kept.push_back(id);
        logProbs.push_back(entry->second);
    }
    const Murmora::WordGroups groups = tokenizer->wordGroups(kept);
    if (groups.words.size() != groups.tokens.size())
        return std::nullopt;
    std::vector<int> joined;
    for (const auto& run : groups.tokens)
        joined.insert(joined.end(), run.begin(), run.end());
    if (joined != kept)
        return std::nullopt;
    std::vector<TembraCore::WordProbability::Piece> pieces;
    std::size_t next = 0;
    for (std::size_t w = 0; w < groups.words.size(); ++w) {
        TembraCore::WordProbability::Piece piece;
        piece.text = groups.words[w];
        for (std::size_t k = 0; k < groups.tokens[w].size(); ++k)
            piece.tokenLogProbs.push_back(logProbs[next++]);
        pieces.push_back(std::move(piece));
    }
    return TembraCore::WordProbability::perWord(pieces);
}

bool MurmoraTranscriptionProvider::trailingSilence(const std::vector<float>& samples, bool hasRows,
                                                   double lastEndSeconds) {
    if (!hasRows)
        return false;
    const double duration = static_cast<double>(samples.size()) / sampleRate;
    if (duration - lastEndSeconds < 1.0)
        return false;
    const auto from = static_cast<std::size_t>(
        std::clamp<std::int64_t>(TembraCore::roundedSampleCount(lastEndSeconds, sampleRate), 0,
                                 static_cast<std::int64_t>(samples.size())));
    const std::span<const float> tail(samples.data() + from, samples.size() - from);
    const auto level = TembraCore::SegmentAudibility::loudestWindowLevel(
        tail, sampleRate, TembraCore::StreamingSilenceGate::analysisWindowSeconds);
    if (!level)
        return false;
    return !(*level >= TembraCore::audibleFloorDBFS);
}

std::int64_t MurmoraTranscriptionProvider::hostMilliseconds(std::uint64_t hostTime) const {
    return TembraCore::hostTicksToMs(hostTime, timebase_);
}

double MurmoraTranscriptionProvider::confidence(double avgLogprob) {
    const double rounded = static_cast<float>(avgLogprob);
    return rounded < 0 ? 1 + std::max(rounded, -1.0) : 1;
}

void MurmoraTranscriptionProvider::yieldEvent(ProviderEvent event) {
    std::optional<Async::Channel<ProviderEvent>> output;
    {
        std::lock_guard guard(lock_);
        output = outputContinuation_;
    }
    if (output)
        output->yield(std::move(event));
}

void MurmoraTranscriptionProvider::yieldProgress(double cursorSeconds, std::int64_t anchorWallMs) {
    yieldEvent(
        ProviderEvent::progress(anchorWallMs + static_cast<std::int64_t>(cursorSeconds * 1000)));
}

void MurmoraTranscriptionProvider::emitRows(const std::vector<StreamSegment>& rows,
                                            std::int64_t anchorWallMs) {
    using namespace murmora_provider_detail;
    for (const StreamSegment& row : rows) {
        const auto startMs = static_cast<std::int64_t>(row.startSeconds * 1000);
        const auto endMs = static_cast<std::int64_t>(row.endSeconds * 1000);
        const std::string text = TembraCore::NonSpeechMarker::stripped(trimmed(row.text));
        if (text.empty()) {
            log_.debug(printed("streaming drop non-speech %s startMs=%lld endMs=%lld", speakerName_,
                               static_cast<long long>(startMs), static_cast<long long>(endMs)));
            continue;
        }
        if (row.audioDBFS && !(*row.audioDBFS >= TembraCore::audibleFloorDBFS)) {
            log_.debug(printed("streaming drop sub-audible %s startMs=%lld endMs=%lld dBFS=%.1f",
                               speakerName_, static_cast<long long>(startMs),
                               static_cast<long long>(endMs), *row.audioDBFS));
            continue;
        }
        log_.debug(printed("streaming confirm %s startMs=%lld endMs=%lld chars=%zu first=%s min=%s",
                           speakerName_, static_cast<long long>(startMs),
                           static_cast<long long>(endMs), text.size(),
                           seconds(row.firstWordProbability()).c_str(),
                           seconds(row.smallestWordProbability()).c_str()));
        TembraCore::TranscribedSegment segment;
        segment.text = text;
        segment.startWall = anchorWallMs + startMs;
        segment.endWall = anchorWallMs + endMs;
        segment.startOffsetMs = startMs;
        segment.endOffsetMs = endMs;
        segment.speaker = speaker_;
        segment.confidence = confidence(row.avgLogprob);
        segment.isFinal = true;
        yieldEvent(ProviderEvent::segment(std::move(segment)));
    }
}

void MurmoraTranscriptionProvider::pushInterim(const TembraCore::InterimHypothesis& hypothesis,
                                               double cursorSeconds) {
    TembraCore::InterimDisplayDecision decision;
    InterimHandler handler;
    {
        std::lock_guard guard(lock_);
        decision =
            TembraCore::InterimDisplayPolicy::decide(hypothesis.stable, hypothesis.volatileWords,
                                                     lastPushedInterimEdgeSeconds_, cursorSeconds);
        if (const auto* push =
                std::get_if<TembraCore::InterimDisplayDecision::Push>(&decision.value))
            lastPushedInterimEdgeSeconds_ = push->hypothesis.edgeSeconds();
        else if (std::holds_alternative<TembraCore::InterimDisplayDecision::Clear>(decision.value))
            lastPushedInterimEdgeSeconds_.reset();
        handler = onInterim_;
    }
    if (const auto* push = std::get_if<TembraCore::InterimDisplayDecision::Push>(&decision.value)) {
        if (const auto edge = push->hypothesis.edgeSeconds())
            log_.debug(printed("streaming interim %s segs=%zu edgeMs=%lld", speakerName_,
                               push->hypothesis.volatileWords.size(),
                               static_cast<long long>(*edge * 1000)));
        if (handler)
            handler(push->hypothesis, speaker_);
        return;
    }
    if (std::holds_alternative<TembraCore::InterimDisplayDecision::Clear>(decision.value)) {
        log_.debug(
            printed("streaming interim %s cleared — cursor passed the pushed edge", speakerName_));
        if (handler)
            handler(TembraCore::InterimHypothesis::empty(), speaker_);
    }
}

}  // namespace TembraApp
