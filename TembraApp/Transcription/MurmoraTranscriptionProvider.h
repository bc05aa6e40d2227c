#pragma once

// One capture channel's Whisper transcriber. It consumes the channel's 16 kHz frames and decodes
// them with the session's shared engine, either in short streaming hops over a growing buffer
// (words become final once successive hops agree on them, the rest is pushed as an interim line)
// or in fixed 30-second windows. Every decode of every provider of a session passes through the
// session's one inference gate, so decodes never overlap and are served in the order asked.
//
// Frames, flushes and stops take turns through the provider's ingestion lane (a first-come,
// first-served asynchronous mutex): a flush or a stop waits for the hop in hand, and no frame
// slips in between a flush's emission and its `flushed`. The lock guards the fields below it and
// is never held across a decode, a log line, an event or a handler call.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Murmora/Core/TranscriptionResult.h"
#include "Platform/Async/Channel.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/Transcription/DecodeFilters.h"
#include "TembraApp/Transcription/StreamingConfig.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Transcription/InferenceSerialGate.h"
#include "TembraCore/Transcription/ThermalHopPolicy.h"
#include "TembraCore/Transcription/TranscriptionSession.h"
#include "TembraCore/Transcription/WordPrefixCommit.h"

namespace Murmora {
class Murmora;
class TranscriptionResult;
class WhisperTokenizer;
}  // namespace Murmora

namespace TembraApp {

class MurmoraTranscriptionProvider final
    : public TembraCore::TranscriptionProvider,
      public std::enable_shared_from_this<MurmoraTranscriptionProvider> {
  public:
    using Speaker = TembraCore::Speaker;
    using InterimHandler = std::function<void(const TembraCore::InterimHypothesis&, Speaker)>;
    using FailureHandler = std::function<void(Speaker)>;
    // Monotonic nanoseconds, the scale of the capture pipeline's host times.
    using HostClock = std::function<std::uint64_t()>;

    static constexpr double sampleRate = 16000.0;
    // A frame is a few milliseconds of audio; one beyond this is refused rather than buffered.
    static constexpr std::size_t maxFrameSamples = 16000 * 60;

    // The results of one engine call made inside the gate.
    struct GatedDecode {
        std::vector<std::shared_ptr<Murmora::TranscriptionResult>> results;
        std::chrono::nanoseconds transcribeDuration{0};
        std::chrono::nanoseconds totalDuration{0};  // from the request, gate wait included
        std::optional<NoSpeechLogitsObserver::Observation> noSpeech;
        std::optional<RepetitionGuardFilter::LoopVerdict> loop;
    };

    // One streaming hop's decode.
    struct HopDecode {
        std::vector<TembraCore::StreamSegment> segments;
        std::vector<TembraCore::TranscriptWord> words;
        bool trailingSilence = false;
        std::optional<NoSpeechLogitsObserver::Observation> noSpeech;
        std::optional<RepetitionGuardFilter::LoopVerdict> loop;
        std::int64_t decodeMs = 0;
        std::int64_t gateWaitMs = 0;
        std::optional<double> avgLogprob;  // first segment's, before any loop drop
    };

    MurmoraTranscriptionProvider(std::shared_ptr<Murmora::Murmora> murmora, Speaker speaker,
                                 std::optional<std::string> language, StreamingMode mode,
                                 std::shared_ptr<TembraCore::InferenceSerialGate> inferenceGate,
                                 std::shared_ptr<NoSpeechLogitsObserver> noSpeechObserver,
                                 std::shared_ptr<RepetitionGuardFilter> repetitionGuard,
                                 double windowSeconds, std::vector<int> suppressedTokens,
                                 HostClock hostClock = {});

    // The `speaker` argument of the port is ignored: the provider serves its own channel.
    Async::Channel<TembraCore::ProviderEvent> start(
        Async::Channel<TembraCore::CapturedSamples> frames, Speaker speaker,
        TembraCore::SyncAnchor anchor) override;
    Async::Channel<TembraCore::TranscriptionProviderError> errors() override {
        return errorStream_;
    }
    Async::Task<void> stop() override;
    Async::Task<void> flush() override;

    void setOnInterim(InterimHandler handler);
    void setThermalState(TembraCore::ThermalState state);
    void setOnRepeatedDecodeFailure(FailureHandler handler);
    int decodeFailureCount() const;
    TembraCore::ThermalState thermalState() const;
    Speaker speaker() const { return speaker_; }
    const StreamingMode& mode() const { return mode_; }
    std::int64_t windowSamples() const { return windowSamples_; }
    bool hasNoSpeechObserver() const { return noSpeechObserver_ != nullptr; }
    bool hasRepetitionGuard() const { return repetitionGuard_ != nullptr; }
    const std::vector<int>& suppressedTokens() const { return suppressedTokens_; }

    // Returns once this many frames have been handled, or at once without a consume task.
    Async::Task<void> settle(std::int64_t afterFrames);

  private:
    struct HopPlan {
        enum class Kind { nothing, skip, decode };
        Kind kind = Kind::nothing;
        double cursorSeconds = 0;  // skip
        double silentSeconds = 0;  // skip
        std::int64_t anchorWallMs = 0;
        std::vector<float> samples;         // decode: a prefix of the buffer
        std::vector<float> clipTimestamps;  // decode: seconds from the first of those samples
        double tailClipSeconds = 0;
        double advanceSeconds = 0;
        std::optional<double> tailDBFS;
    };
    struct StallOutcome {
        std::vector<TembraCore::StreamSegment> rows;
        std::optional<std::string> line;
    };

    static Async::Task<void> consume(std::weak_ptr<MurmoraTranscriptionProvider> weak,
                                     Async::Channel<TembraCore::CapturedSamples> frames);
    Async::Task<void> acquireLane();
    void releaseLane();
    void countFrame();
    void resumeAllFrameWaiters();
    Async::Task<void> modeStop();

    // Streaming.
    Async::Task<void> ingestFrame(const TembraCore::CapturedSamples& frame,
                                  const StreamingConfig& config);
    Async::Task<void> runHop(const StreamingConfig& config);
    // Runs one hop over the audio that arrived since the last hop when it holds audible sound,
    // so a flush or a stop does not lose the last words before it.
    Async::Task<void> hopOverUnheardTail(const StreamingConfig& config);
    HopPlan planHop();
    StallOutcome checkStall(const StreamingConfig& config);
    void emitStall(StallOutcome outcome, std::int64_t anchorWallMs);
    Async::Task<std::optional<HopDecode>> decodeHop(const HopPlan& plan);
    Async::Task<void> rejectHop(const HopDecode& hop, const HopPlan& plan, bool noSpeech,
                                const StreamingConfig& config);
    Async::Task<void> streamingFlush(const StreamingConfig& config);
    Async::Task<void> streamingStop(const StreamingConfig& config);
    void yieldProgress(double cursorSeconds, std::int64_t anchorWallMs);

    // Decodes.
    Async::Task<GatedDecode> gatedDecode(std::vector<float> samples,
                                         std::vector<float> clipTimestamps);
    Async::Task<GatedDecode> decodeInsideGate(const std::vector<float>& samples,
                                              const std::vector<float>& clipTimestamps,
                                              std::chrono::steady_clock::time_point requested);
    std::pair<std::vector<TembraCore::StreamSegment>, double> buildRows(
        const GatedDecode& decode, const std::vector<float>& samples,
        std::int64_t droppedSegments) const;
    static std::optional<std::vector<double>> wordProbabilities(
        const Murmora::TranscriptionSegment& segment, const Murmora::WhisperTokenizer* tokenizer);
    static bool trailingSilence(const std::vector<float>& samples, bool hasRows,
                                double lastEndSeconds);
    void recordDecodeFailure(const char* context);
    void recordDecodeSuccess();

    // Legacy windows.
    Async::Task<void> legacyIngest(const TembraCore::CapturedSamples& frame);
    Async::Task<void> decodeLegacyWindow(std::vector<float> samples, std::uint64_t firstHostTime);
    void emitLegacyWindow(const GatedDecode& decode, const std::vector<float>& samples,
                          std::uint64_t firstHostTime);
    Async::Task<void> legacyFlush();
    Async::Task<void> legacyStop();

    // Events.
    void emitRows(const std::vector<TembraCore::StreamSegment>& rows, std::int64_t anchorWallMs);
    void yieldEvent(TembraCore::ProviderEvent event);
    void pushInterim(const TembraCore::InterimHypothesis& hypothesis, double cursorSeconds);
    std::int64_t hostMilliseconds(std::uint64_t hostTime) const;
    static double confidence(double avgLogprob);

    const TembraCore::TembraLogger log_{"transcription"};
    const std::shared_ptr<Murmora::Murmora> murmora_;
    const std::shared_ptr<TembraCore::InferenceSerialGate> inferenceGate_;
    const std::shared_ptr<NoSpeechLogitsObserver> noSpeechObserver_;
    const std::shared_ptr<RepetitionGuardFilter> repetitionGuard_;
    const std::vector<int> suppressedTokens_;
    const Speaker speaker_;
    const char* const speakerName_;
    const std::optional<std::string> language_;
    const std::int64_t windowSamples_;
    const StreamingMode mode_;
    const HostClock hostClock_;
    const TembraCore::HostTimebase timebase_{};

    mutable std::mutex lock_;
    TembraCore::SyncAnchor anchor_;
    std::vector<float> windowBuffer_;
    std::optional<std::uint64_t> windowFirstHostTime_;
    std::optional<Async::TaskHandle<void>> consumeTask_;
    bool sessionFinishClaimed_ = false;
    TembraCore::StreamingBufferFrame bufferFrame_{sampleRate};
    TembraCore::WordPrefixCommit commit_;
    std::int64_t samplesSinceLastHop_ = 0;
    InterimHandler onInterim_;
    std::optional<double> lastPushedInterimEdgeSeconds_;
    TembraCore::ThermalState thermalState_ = TembraCore::ThermalState::nominal;
    double lastIngestLagSeconds_ = 0;
    double lastEffectiveHopSeconds_ = 0;
    std::int64_t clockDiscontinuityCount_ = 0;
    std::int64_t consecutiveStallResets_ = 0;
    TembraCore::ConsecutiveDecodeFailures decodeFailures_;
    FailureHandler onRepeatedDecodeFailure_;
    std::int64_t framesProcessed_ = 0;
    std::vector<std::pair<std::int64_t, Async::Continuation<void>>> frameWaiters_;
    bool laneHeld_ = false;
    std::deque<Async::Continuation<void>> laneWaiters_;
    std::optional<Async::Channel<TembraCore::ProviderEvent>> outputContinuation_;

    const Async::Channel<TembraCore::TranscriptionProviderError> errorStream_;
};

}  // namespace TembraApp
