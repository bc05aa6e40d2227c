#pragma once

// A scripted provider: replays prepared events with delays, answers flushes and stops as told and
// can end with an error, so the transcription manager runs end to end without a speech engine.
// Create it with std::make_shared: its tasks hold it weakly, so dropping it ends them.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

class MockTranscriptionProvider final
    : public TranscriptionProvider,
      public std::enable_shared_from_this<MockTranscriptionProvider> {
  public:
    using Duration = Async::Clock::Duration;

    struct ScriptedEvent {
        ProviderEvent event;
        Duration delayBeforeEmit{};
    };
    struct ScriptedSegment {
        TranscribedSegment segment;
        Duration delayBeforeEmit{};
    };

    // Delays run on `clock`, which must outlive the provider's tasks.
    explicit MockTranscriptionProvider(
        std::vector<ScriptedEvent> script,
        std::optional<TranscribedSegment> finalFlushSegment = std::nullopt,
        Duration finalFlushDelay = {},
        std::optional<TranscriptionProviderError> terminalError = std::nullopt,
        std::vector<TranscribedSegment> flushEvents = {}, bool answersFlush = true,
        Async::Clock& clock = Async::ContinuousClock::shared());

    // The same with a script of segments only.
    static std::shared_ptr<MockTranscriptionProvider> fromSegments(
        const std::vector<ScriptedSegment>& segments,
        std::optional<TranscribedSegment> finalFlushSegment = std::nullopt,
        Duration finalFlushDelay = {},
        std::optional<TranscriptionProviderError> terminalError = std::nullopt,
        std::vector<TranscribedSegment> flushEvents = {}, bool answersFlush = true,
        Async::Clock& clock = Async::ContinuousClock::shared());

    ~MockTranscriptionProvider() override;

    Async::Channel<ProviderEvent> start(Async::Channel<CapturedSamples> stream, Speaker speaker,
                                        SyncAnchor anchor) override;
    Async::Channel<TranscriptionProviderError> errors() override { return errorStream_; }
    Async::Task<void> stop() override;
    Async::Task<void> flush() override;

    // One element per call of flush(), for whoever drives the provider.
    Async::Channel<std::monostate> flushRequests() const { return flushRequests_; }
    // Sample chunks taken from the input stream so far.
    std::int64_t receivedSampleFrames() const;

  private:
    static Async::Task<void> consumeSamples(std::weak_ptr<MockTranscriptionProvider> weak,
                                            Async::Channel<CapturedSamples> stream);
    static Async::Task<void> replay(std::weak_ptr<MockTranscriptionProvider> weak,
                                    Async::Channel<ProviderEvent> output);
    // Claims the next script event for the replay; false when stop() already took it. A claimed
    // event counts as in flight until `finishEmission`, so stop() never ends the stream before it.
    bool claimScriptEvent(std::size_t index);
    void finishEmission();
    void reportTerminalErrorOnce();
    void endAfterReplay(const Async::Channel<ProviderEvent>& output);

    const std::vector<ScriptedEvent> script_;
    const std::optional<TranscribedSegment> finalFlushSegment_;
    const Duration finalFlushDelay_;
    const std::optional<TranscriptionProviderError> terminalError_;
    const std::vector<TranscribedSegment> flushEvents_;
    const bool answersFlush_;
    Async::Clock& clock_;

    Async::Channel<std::monostate> flushRequests_;
    Async::Channel<TranscriptionProviderError> errorStream_;

    mutable std::mutex lock_;  // never held while emitting or sleeping
    std::optional<Async::Channel<ProviderEvent>> outputContinuation_;
    std::optional<Async::TaskHandle<void>> emissionTask_;
    std::optional<Async::TaskHandle<void>> consumerTask_;
    std::size_t scriptIndex_ = 0;  // next script event not yet emitted
    int eventsInFlight_ = 0;       // claimed by the replay, not yet emitted
    std::condition_variable inFlightEnded_;
    bool didStop_ = false;
    bool didEmitError_ = false;
    std::int64_t receivedSampleFrames_ = 0;
};

}  // namespace TembraCore
