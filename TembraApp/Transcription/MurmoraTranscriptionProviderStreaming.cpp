// The streaming mode of the Whisper provider: the growing buffer decoded every hop, word commit by
// agreement between hops, the interim line, the stall bound and the streaming flush and stop.

#include <algorithm>
#include <cmath>
#include <span>

#include "TembraApp/Transcription/MurmoraTranscriptionProvider.h"
#include "TembraApp/Transcription/ProviderLogText.h"
#include "TembraCore/Transcription/SegmentEvidence.h"
#include "TembraCore/Transcription/StreamingConstants.h"
#include "TembraCore/Transcription/StreamingGates.h"

namespace TembraApp {

namespace provider_streaming_detail {

using namespace provider_log_text;
constexpr double window = TembraCore::StreamingSilenceGate::analysisWindowSeconds;

std::span<const float> tailFrom(const std::vector<float>& samples, std::int64_t first) {
    const auto from = static_cast<std::size_t>(
        std::clamp<std::int64_t>(first, 0, static_cast<std::int64_t>(samples.size())));
    return {samples.data() + from, samples.size() - from};
}

std::int64_t committedSamples(const TembraCore::StreamingBufferFrame& buffer,
                              double commitSeconds) {
    return std::clamp<std::int64_t>(
        TembraCore::roundedSampleCount(commitSeconds - buffer.bufferOriginSessionSeconds(),
                                       buffer.sampleRate()),
        0, static_cast<std::int64_t>(buffer.samples().size()));
}

std::string ingestText(const TembraCore::IngestOutcome& outcome) {
    if (const auto* agreed = std::get_if<TembraCore::IngestOutcome::Agreed>(&outcome.value))
        return "agreed:" + std::to_string(agreed->words);
    return "held";
}

std::string noSpeechText(const std::optional<NoSpeechLogitsObserver::Observation>& observation) {
    if (!observation)
        return "noSpeech=- nsStep=- nsArgmax=-";
    return printed("noSpeech=%.2f nsStep=%lld nsArgmax=%lld", observation->probability,
                   static_cast<long long>(observation->step),
                   static_cast<long long>(observation->argmax));
}

}  // namespace provider_streaming_detail

using provider_streaming_detail::printed;
using TembraCore::StreamSegment;

Async::Task<void> MurmoraTranscriptionProvider::ingestFrame(
    const TembraCore::CapturedSamples& frame, const StreamingConfig& config) {
    if (frame.samples.size() > maxFrameSamples) {
        log_.warn(
            printed("streaming frame refused %s samples=%zu", speakerName_, frame.samples.size()));
        co_return;
    }
    const std::uint64_t now = hostClock_();
    std::optional<TembraCore::StreamingBufferFrame::Discontinuity> gap;
    std::int64_t discontinuities = 0;
    bool due = false;
    {
        std::lock_guard guard(lock_);
        const std::int64_t frameMs = hostMilliseconds(frame.hostTime);
        gap = bufferFrame_.append(frame.samples, frameMs);
        const auto count = static_cast<std::int64_t>(frame.samples.size());
        samplesSinceLastHop_ += count;
        const std::int64_t frameEndMs =
            frameMs + static_cast<std::int64_t>(static_cast<double>(count) / sampleRate * 1000);
        const std::int64_t nowMs =
            now >= anchor_.anchorHostTime ? hostMilliseconds(now - anchor_.anchorHostTime) : 0;
        lastIngestLagSeconds_ = std::max(0.0, static_cast<double>(nowMs - frameEndMs) / 1000);
        lastEffectiveHopSeconds_ = TembraCore::StreamingHopPolicy::effectiveHopSeconds(
            thermalState_, config.emitHopSeconds, lastIngestLagSeconds_);
        if (gap)
            discontinuities = ++clockDiscontinuityCount_;
        due = samplesSinceLastHop_ >=
              static_cast<std::int64_t>(lastEffectiveHopSeconds_ * sampleRate);
        if (due)
            samplesSinceLastHop_ = 0;
    }
    if (gap)
        log_.info(printed("streaming clock discontinuity %s gapMs=%lld count=%lld", speakerName_,
                          static_cast<long long>(gap->gapMs),
                          static_cast<long long>(discontinuities)));
    if (due)
        co_await runHop(config);
}

MurmoraTranscriptionProvider::HopPlan MurmoraTranscriptionProvider::planHop() {
    using namespace provider_streaming_detail;
    HopPlan plan;
    const std::vector<float>& samples = bufferFrame_.samples();
    if (samples.empty())
        return plan;
    const double origin = bufferFrame_.bufferOriginSessionSeconds();
    plan.anchorWallMs = anchor_.anchorWallMs;

    std::int64_t committed = committedSamples(bufferFrame_, commit_.commitSeconds());
    std::span<const float> tail = tailFrom(samples, committed);
    const double tailSeconds = static_cast<double>(tail.size()) / sampleRate;
    const double target =
        origin + static_cast<double>(committed) / sampleRate +
        TembraCore::StreamingSilenceGate::skipTargetSeconds(
            TembraCore::SegmentAudibility::firstAudibleStart(tail, sampleRate, window),
            tailSeconds);
    const double oldCommit = commit_.commitSeconds();
    if (oldCommit < target)
        commit_.advanceOverSilence(target);
    plan.advanceSeconds = commit_.commitSeconds() - oldCommit;

    committed = committedSamples(bufferFrame_, commit_.commitSeconds());
    tail = tailFrom(samples, committed);
    plan.tailDBFS = TembraCore::SegmentAudibility::loudestWindowLevel(tail, sampleRate, window);
    const auto decision =
        TembraCore::StreamingSilenceGate::decide(plan.tailDBFS, commit_.hasPendingWords());
    if (decision == TembraCore::StreamingSilenceGate::Decision::skipAndAdvance) {
        plan.kind = HopPlan::Kind::skip;
        plan.cursorSeconds = commit_.retainFromSeconds();
        plan.silentSeconds = plan.advanceSeconds + static_cast<double>(tail.size()) / sampleRate;
        return plan;
    }
    plan.kind = HopPlan::Kind::decode;
    const double keep = TembraCore::StreamingSilenceGate::decodeEndSeconds(
        TembraCore::SegmentAudibility::lastAudibleEnd(tail, sampleRate, window),
        static_cast<double>(tail.size()) / sampleRate);
    const std::int64_t end =
        std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()),
                               committed + TembraCore::roundedSampleCount(keep, sampleRate));
    plan.samples.assign(samples.begin(), samples.begin() + end);
    plan.tailClipSeconds = static_cast<double>(samples.size() - plan.samples.size()) / sampleRate;
    plan.clipTimestamps =
        bufferFrame_.clipTimestamps(bufferFrame_.relativeSeconds(commit_.decodeSeconds()));
    return plan;
}

MurmoraTranscriptionProvider::StallOutcome MurmoraTranscriptionProvider::checkStall(
    const StreamingConfig& config) {
    StallOutcome outcome;
    bufferFrame_.trim(bufferFrame_.relativeSeconds(commit_.decodeSeconds()));
    if (bufferFrame_.samplesBeyond({config.maxDecodeSeconds}) == 0) {
        consecutiveStallResets_ = 0;
        return outcome;
    }
    const double oldOrigin = bufferFrame_.bufferOriginSessionSeconds();
    const std::int64_t dropped =
        bufferFrame_.dropSamples(bufferFrame_.samplesBeyond({config.stallResetSeconds}));
    ++consecutiveStallResets_;
    const double newOrigin = bufferFrame_.bufferOriginSessionSeconds();
    outcome.rows = commit_.commitThrough(newOrigin);
    double coveredEnd = oldOrigin;
    for (const StreamSegment& row : outcome.rows)
        coveredEnd = std::max(coveredEnd, row.endSeconds);
    const double uncoveredStart =
        outcome.rows.empty() ? oldOrigin : std::min(newOrigin, coveredEnd);
    outcome.line = printed(
        "streaming stall reset %s resetSec=%.1f resets=%lld uncoveredStartMs=%lld "
        "uncoveredEndMs=%lld",
        speakerName_, static_cast<double>(dropped) / sampleRate,
        static_cast<long long>(consecutiveStallResets_),
        static_cast<long long>(uncoveredStart * 1000), static_cast<long long>(newOrigin * 1000));
    return outcome;
}

void MurmoraTranscriptionProvider::emitStall(StallOutcome outcome, std::int64_t anchorWallMs) {
    if (outcome.line)
        log_.info(*outcome.line);
    emitRows(outcome.rows, anchorWallMs);
}

Async::Task<void> MurmoraTranscriptionProvider::runHop(const StreamingConfig& config) {
    using namespace provider_streaming_detail;
    HopPlan plan;
    {
        std::lock_guard guard(lock_);
        plan = planHop();
    }
    if (plan.kind == HopPlan::Kind::nothing)
        co_return;
    if (plan.kind == HopPlan::Kind::skip) {
        StallOutcome stall;
        double commitSeconds = 0;
        {
            std::lock_guard guard(lock_);
            stall = checkStall(config);
            commitSeconds = commit_.commitSeconds();
        }
        emitStall(std::move(stall), plan.anchorWallMs);
        pushInterim(TembraCore::InterimHypothesis::empty(), plan.cursorSeconds);
        yieldProgress(plan.cursorSeconds, plan.anchorWallMs);
        log_.debug(printed("streaming hop skip %s silentSec=%.2f cursorSec=%.2f commitSec=%.2f",
                           speakerName_, plan.silentSeconds, plan.cursorSeconds, commitSeconds));
        co_return;
    }

    const std::optional<HopDecode> decoded = co_await decodeHop(plan);
    if (!decoded)
        co_return;
    const HopDecode& hop = *decoded;

    double commitBefore = 0;
    {
        std::lock_guard guard(lock_);
        commitBefore = commit_.commitSeconds();
    }
    const auto evidence =
        TembraCore::SegmentEvidence::evidence(hop.segments, hop.words, commitBefore);
    for (const auto& entry : evidence)
        log_.debug(printed(
            "streaming hop seg %s i=%lld startSec=%.2f endSec=%.2f words=%lld first=%s min=%s "
            "new=%s",
            speakerName_, static_cast<long long>(entry.index), entry.startSeconds, entry.endSeconds,
            static_cast<long long>(entry.words), seconds(entry.firstWordProbability).c_str(),
            seconds(entry.minWordProbability).c_str(), flag(entry.isNew)));

    if (hop.noSpeech && hop.noSpeech->probability >= config.noSpeechThreshold) {
        co_await rejectHop(hop, plan, true, config);
        co_return;
    }

    TembraCore::WordPrefixCommit::CommitResult result;
    double commitSeconds = 0;
    {
        std::lock_guard guard(lock_);
        result = commit_.ingest(hop.words);
        commitSeconds = commit_.commitSeconds();
    }
    if (const auto* held = std::get_if<TembraCore::IngestOutcome::Held>(&result.ingest.value)) {
        const auto& e = held->evidence;
        log_.debug(
            printed("streaming hop hold %s segs=%zu words=%lld behind=%lld subFloor=%lld "
                    "firstStartSec=%s lastEndSec=%s dBFS=%s tailDBFS=%s commitSec=%.2f",
                    speakerName_, hop.segments.size(), static_cast<long long>(e.words),
                    static_cast<long long>(e.behindBoundary), static_cast<long long>(e.subFloor),
                    seconds(e.firstStartSeconds).c_str(), seconds(e.lastEndSeconds).c_str(),
                    level(e.loudestDBFS).c_str(), level(plan.tailDBFS).c_str(), commitSeconds));
    }
    emitRows(result.rows, plan.anchorWallMs);
    if (hop.loop) {
        co_await rejectHop(hop, plan, false, config);
        co_return;
    }
    pushInterim(result.hypothesis, commitSeconds);

    StallOutcome stall;
    double cursor = 0;
    double decodeSeconds = 0;
    std::size_t pending = 0;
    double lag = 0;
    double effectiveHop = 0;
    {
        std::lock_guard guard(lock_);
        stall = checkStall(config);
        cursor = commit_.retainFromSeconds();
        pending = commit_.pendingWords().size();
        decodeSeconds = commit_.decodeSeconds();
        commitSeconds = commit_.commitSeconds();
        lag = lastIngestLagSeconds_;
        effectiveHop = lastEffectiveHopSeconds_;
    }
    emitStall(std::move(stall), plan.anchorWallMs);
    yieldProgress(cursor, plan.anchorWallMs);
    const auto summary = TembraCore::SegmentEvidence::summary(evidence);
    log_.debug(printed(
        "streaming hop %s bufferSec=%.2f clipped=%s segs=%zu cursorSec=%.2f commitSec=%.2f "
        "pendingWords=%zu ingest=%s lagSec=%.2f effHopSec=%.2f advSec=%.2f tailClipSec=%.2f "
        "decodeMs=%lld gateMs=%lld trailSilent=%s %s avgLogprob=%s segFirstMin=%s wordMin=%s "
        "wordMapMiss=%lld",
        speakerName_, static_cast<double>(plan.samples.size()) / sampleRate,
        flag(!plan.clipTimestamps.empty()), hop.segments.size(), decodeSeconds, commitSeconds,
        pending, ingestText(result.ingest).c_str(), lag, effectiveHop, plan.advanceSeconds,
        plan.tailClipSeconds, static_cast<long long>(hop.decodeMs),
        static_cast<long long>(hop.gateWaitMs), flag(hop.trailingSilence),
        noSpeechText(hop.noSpeech).c_str(), seconds(hop.avgLogprob).c_str(),
        seconds(summary.newFirstMin).c_str(), seconds(summary.newWordMin).c_str(),
        static_cast<long long>(summary.mapMisses)));
}

Async::Task<void> MurmoraTranscriptionProvider::rejectHop(const HopDecode& hop, const HopPlan& plan,
                                                          bool noSpeech,
                                                          const StreamingConfig& config) {
    using namespace provider_streaming_detail;
    std::vector<StreamSegment> rows;
    TembraCore::InterimHypothesis hypothesis;
    double commitSeconds = 0;
    {
        std::lock_guard guard(lock_);
        const double end = bufferFrame_.bufferOriginSessionSeconds() +
                           static_cast<double>(plan.samples.size()) / sampleRate;
        const double target = std::max(commit_.commitSeconds(), end - config.emitHopSeconds);
        rows = commit_.discardPending(target);
        hypothesis.stable = commit_.assembler().pendingRun();
        hypothesis.volatileWords = commit_.pendingWords();
        commitSeconds = commit_.commitSeconds();
    }
    emitRows(rows, plan.anchorWallMs);
    pushInterim(hypothesis, commitSeconds);
    StallOutcome stall;
    double cursor = 0;
    double decodeSeconds = 0;
    double lag = 0;
    double effectiveHop = 0;
    {
        std::lock_guard guard(lock_);
        stall = checkStall(config);
        cursor = commit_.retainFromSeconds();
        decodeSeconds = commit_.decodeSeconds();
        commitSeconds = commit_.commitSeconds();
        lag = lastIngestLagSeconds_;
        effectiveHop = lastEffectiveHopSeconds_;
    }
    emitStall(std::move(stall), plan.anchorWallMs);
    yieldProgress(cursor, plan.anchorWallMs);
    const double bufferSeconds = static_cast<double>(plan.samples.size()) / sampleRate;
    if (noSpeech) {
        log_.debug(printed(
            "streaming hop no-speech %s bufferSec=%.2f segs=%zu cursorSec=%.2f commitSec=%.2f "
            "lagSec=%.2f effHopSec=%.2f advSec=%.2f decodeMs=%lld gateMs=%lld %s avgLogprob=%s",
            speakerName_, bufferSeconds, hop.segments.size(), decodeSeconds, commitSeconds, lag,
            effectiveHop, plan.advanceSeconds, static_cast<long long>(hop.decodeMs),
            static_cast<long long>(hop.gateWaitMs), noSpeechText(hop.noSpeech).c_str(),
            seconds(hop.avgLogprob).c_str()));
        co_return;
    }
    log_.debug(printed(
        "streaming hop loop %s period=%lld repeats=%lld droppedSegs=%lld keptSegs=%zu "
        "bufferSec=%.2f cursorSec=%.2f commitSec=%.2f lagSec=%.2f effHopSec=%.2f advSec=%.2f "
        "decodeMs=%lld gateMs=%lld avgLogprob=%s",
        speakerName_, static_cast<long long>(hop.loop->cycle.period),
        static_cast<long long>(hop.loop->cycle.repeats),
        static_cast<long long>(hop.loop->droppedSegments), hop.segments.size(), bufferSeconds,
        decodeSeconds, commitSeconds, lag, effectiveHop, plan.advanceSeconds,
        static_cast<long long>(hop.decodeMs), static_cast<long long>(hop.gateWaitMs),
        seconds(hop.avgLogprob).c_str()));
}

Async::Task<std::optional<MurmoraTranscriptionProvider::HopDecode>>
MurmoraTranscriptionProvider::decodeHop(const HopPlan& plan) {
    std::optional<GatedDecode> decode;
    bool cancelled = false;
    try {
        decode = co_await gatedDecode(plan.samples, plan.clipTimestamps);
    } catch (const Async::CancellationError&) {
        cancelled = true;
    } catch (...) {
    }
    if (cancelled)
        co_return std::nullopt;
    if (!decode) {
        recordDecodeFailure("streaming decode");
        co_return std::nullopt;
    }
    recordDecodeSuccess();
    HopDecode hop;
    const std::int64_t dropped = decode->loop ? decode->loop->droppedSegments : 0;
    auto built = buildRows(*decode, plan.samples, dropped);
    std::vector<StreamSegment> rows = std::move(built.first);
    const double lastEnd = built.second;
    hop.words = TembraCore::TranscriptWord::words(rows);
    hop.trailingSilence = trailingSilence(plan.samples, !rows.empty(), lastEnd);
    hop.segments = std::move(rows);
    hop.noSpeech = decode->noSpeech;
    hop.loop = decode->loop;
    hop.decodeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(decode->transcribeDuration).count();
    hop.gateWaitMs =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      decode->totalDuration - decode->transcribeDuration)
                                      .count());
    for (const auto& result : decode->results) {
        if (!result)
            continue;
        const auto segments = result->segments();
        if (!segments.empty()) {
            hop.avgLogprob = segments.front().avgLogprob;
            break;
        }
    }
    co_return hop;
}

Async::Task<void> MurmoraTranscriptionProvider::hopOverUnheardTail(const StreamingConfig& config) {
    bool audible = false;
    {
        std::lock_guard guard(lock_);
        const auto& samples = bufferFrame_.samples();
        const auto unheard = static_cast<std::size_t>(std::clamp<std::int64_t>(
            samplesSinceLastHop_, 0, static_cast<std::int64_t>(samples.size())));
        if (unheard > 0) {
            const std::span<const float> tail(samples.data() + samples.size() - unheard, unheard);
            const auto level = TembraCore::SegmentAudibility::loudestWindowLevel(
                tail, sampleRate, provider_streaming_detail::window);
            audible = level && *level >= TembraCore::audibleFloorDBFS;
        }
        if (audible)
            samplesSinceLastHop_ = 0;
    }
    if (audible)
        co_await runHop(config);
}

Async::Task<void> MurmoraTranscriptionProvider::streamingFlush(const StreamingConfig& config) {
    co_await hopOverUnheardTail(config);
    std::vector<StreamSegment> rows;
    std::int64_t dropped = 0;
    double cursor = 0;
    std::int64_t anchorWallMs = 0;
    InterimHandler handler;
    {
        std::lock_guard guard(lock_);
        const double end =
            bufferFrame_.bufferOriginSessionSeconds() + bufferFrame_.durationSeconds();
        rows = commit_.commitThrough(end);
        dropped =
            bufferFrame_.dropSamples(static_cast<std::int64_t>(bufferFrame_.samples().size()));
        samplesSinceLastHop_ = 0;
        cursor = commit_.retainFromSeconds();
        anchorWallMs = anchor_.anchorWallMs;
        handler = onInterim_;
    }
    emitRows(rows, anchorWallMs);
    yieldProgress(cursor, anchorWallMs);
    if (handler)
        handler(TembraCore::InterimHypothesis::empty(), speaker_);
    log_.info(printed("streaming flush %s rows=%zu droppedFrames=%lld", speakerName_, rows.size(),
                      static_cast<long long>(dropped)));
}

Async::Task<void> MurmoraTranscriptionProvider::streamingStop(const StreamingConfig& config) {
    co_await hopOverUnheardTail(config);
    std::optional<Async::TaskHandle<void>> task;
    std::vector<StreamSegment> flushed;
    std::int64_t anchorWallMs = 0;
    std::optional<Async::Channel<TembraCore::ProviderEvent>> output;
    {
        std::lock_guard guard(lock_);
        task = std::move(consumeTask_);
        consumeTask_.reset();
        flushed = commit_.finalize();
        anchorWallMs = anchor_.anchorWallMs;
        output = outputContinuation_;
    }
    if (task)
        task->cancel();
    if (output) {
        emitRows(flushed, anchorWallMs);
        double cursor = 0;
        {
            std::lock_guard guard(lock_);
            cursor = commit_.retainFromSeconds();
        }
        yieldProgress(cursor, anchorWallMs);
    }
    InterimHandler handler;
    {
        std::lock_guard guard(lock_);
        handler = onInterim_;
        outputContinuation_.reset();
    }
    if (handler)
        handler(TembraCore::InterimHypothesis::empty(), speaker_);
    if (output)
        output->finish();
    errorStream_.finish();
}

}  // namespace TembraApp
