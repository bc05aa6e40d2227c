#include "TembraCore/Transcription/MockTranscriptionProvider.h"

namespace TembraCore {

MockTranscriptionProvider::MockTranscriptionProvider(
    std::vector<ScriptedEvent> script, std::optional<TranscribedSegment> finalFlushSegment,
    Duration finalFlushDelay, std::optional<TranscriptionProviderError> terminalError,
    std::vector<TranscribedSegment> flushEvents, bool answersFlush, Async::Clock& clock)
    : script_(std::move(script)),
      finalFlushSegment_(std::move(finalFlushSegment)),
      finalFlushDelay_(finalFlushDelay),
      terminalError_(terminalError),
      flushEvents_(std::move(flushEvents)),
      answersFlush_(answersFlush),
      clock_(clock) {}

std::shared_ptr<MockTranscriptionProvider> MockTranscriptionProvider::fromSegments(
    const std::vector<ScriptedSegment>& segments,
    std::optional<TranscribedSegment> finalFlushSegment, Duration finalFlushDelay,
    std::optional<TranscriptionProviderError> terminalError,
    std::vector<TranscribedSegment> flushEvents, bool answersFlush, Async::Clock& clock) {
    std::vector<ScriptedEvent> script;
    script.reserve(segments.size());
    for (const auto& scripted : segments)
        script.push_back({ProviderEvent::segment(scripted.segment), scripted.delayBeforeEmit});
    return std::make_shared<MockTranscriptionProvider>(
        std::move(script), std::move(finalFlushSegment), finalFlushDelay, terminalError,
        std::move(flushEvents), answersFlush, clock);
}

MockTranscriptionProvider::~MockTranscriptionProvider() {
    // The consumer waits on a stream that may never end; its frame must not outlive us.
    std::lock_guard guard(lock_);
    if (consumerTask_)
        consumerTask_->cancel();
    if (emissionTask_)
        emissionTask_->cancel();
}

Async::Channel<ProviderEvent> MockTranscriptionProvider::start(
    Async::Channel<CapturedSamples> stream, Speaker, SyncAnchor) {
    Async::Channel<ProviderEvent> output;
    std::weak_ptr<MockTranscriptionProvider> weak = weak_from_this();
    {
        std::lock_guard guard(lock_);
        outputContinuation_ = output;
    }
    auto consumer = Async::spawn(Async::ThreadPool::shared(),
                                 [weak, stream]() { return consumeSamples(weak, stream); });
    auto emission = Async::spawn(Async::ThreadPool::shared(),
                                 [weak, output]() { return replay(weak, output); });
    std::lock_guard guard(lock_);
    consumerTask_ = std::move(consumer);
    emissionTask_ = std::move(emission);
    return output;
}

Async::Task<void> MockTranscriptionProvider::consumeSamples(
    std::weak_ptr<MockTranscriptionProvider> weak, Async::Channel<CapturedSamples> stream) {
    while (auto chunk = co_await stream.next()) {
        auto provider = weak.lock();
        if (!provider)
            co_return;
        std::lock_guard guard(provider->lock_);
        ++provider->receivedSampleFrames_;
    }
}

bool MockTranscriptionProvider::claimScriptEvent(std::size_t index) {
    std::lock_guard guard(lock_);
    if (index < scriptIndex_)
        return false;
    scriptIndex_ = index + 1;
    ++eventsInFlight_;
    return true;
}

void MockTranscriptionProvider::finishEmission() {
    {
        std::lock_guard guard(lock_);
        --eventsInFlight_;
    }
    inFlightEnded_.notify_all();
}

Async::Task<void> MockTranscriptionProvider::replay(std::weak_ptr<MockTranscriptionProvider> weak,
                                                    Async::Channel<ProviderEvent> output) {
    std::size_t count = 0;
    {
        auto provider = weak.lock();
        if (!provider)
            co_return;
        count = provider->script_.size();
    }
    for (std::size_t index = 0; index < count; ++index) {
        const bool cancelledBefore = co_await Async::isCancelled();
        if (cancelledBefore)
            break;
        Duration delay{};
        Async::Clock* clock = nullptr;
        {
            auto provider = weak.lock();
            if (!provider)
                co_return;
            delay = provider->script_[index].delayBeforeEmit;
            clock = &provider->clock_;
        }
        if (delay > Duration::zero()) {
            try {
                co_await Async::sleep(*clock, delay);
            } catch (const Async::CancellationError&) {
            }
        }
        const bool cancelledAfter = co_await Async::isCancelled();
        if (cancelledAfter)
            break;
        auto provider = weak.lock();
        if (!provider)
            co_return;
        if (!provider->claimScriptEvent(index))
            continue;
        output.yield(provider->script_[index].event);
        provider->finishEmission();
    }
    if (auto provider = weak.lock())
        provider->endAfterReplay(output);
}

void MockTranscriptionProvider::endAfterReplay(const Async::Channel<ProviderEvent>& output) {
    if (!terminalError_)
        return;
    reportTerminalErrorOnce();
    bool stopped = false;
    {
        std::lock_guard guard(lock_);
        stopped = didStop_;
    }
    if (!stopped) {
        output.finish();
        errorStream_.finish();
    }
}

void MockTranscriptionProvider::reportTerminalErrorOnce() {
    if (!terminalError_)
        return;
    {
        std::lock_guard guard(lock_);
        if (didEmitError_)
            return;
        didEmitError_ = true;
    }
    errorStream_.yield(*terminalError_);
}

Async::Task<void> MockTranscriptionProvider::stop() {
    std::optional<Async::Channel<ProviderEvent>> output;
    std::optional<Async::TaskHandle<void>> emission;
    std::optional<Async::TaskHandle<void>> consumer;
    std::vector<ScriptedEvent> rest;
    {
        // An event the replay has claimed goes out first: the rest and the end follow it. The
        // replay never suspends between claiming and emitting, so this wait is short.
        std::unique_lock guard(lock_);
        inFlightEnded_.wait(guard, [this] { return eventsInFlight_ == 0; });
        didStop_ = true;
        output = outputContinuation_;
        emission = emissionTask_;
        consumer = consumerTask_;
        for (std::size_t index = scriptIndex_; index < script_.size(); ++index)
            rest.push_back(script_[index]);
        scriptIndex_ = script_.size();
    }
    if (emission)
        emission->cancel();
    if (consumer)
        consumer->cancel();
    if (output) {
        for (const auto& scripted : rest)
            output->yield(scripted.event);
    }
    if (finalFlushSegment_) {
        if (finalFlushDelay_ > Duration::zero()) {
            try {
                co_await Async::sleep(clock_, finalFlushDelay_);
            } catch (const Async::CancellationError&) {
            }
        }
        if (output)
            output->yield(ProviderEvent::segment(*finalFlushSegment_));
    }
    reportTerminalErrorOnce();
    if (output)
        output->finish();
    errorStream_.finish();
    std::lock_guard guard(lock_);
    outputContinuation_.reset();
    emissionTask_.reset();
}

Async::Task<void> MockTranscriptionProvider::flush() {
    std::optional<Async::Channel<ProviderEvent>> output;
    {
        std::lock_guard guard(lock_);
        if (!didStop_)
            output = outputContinuation_;
    }
    flushRequests_.yield(std::monostate{});
    if (!output || !answersFlush_)
        co_return;
    for (const auto& segment : flushEvents_)
        output->yield(ProviderEvent::segment(segment));
    output->yield(ProviderEvent::flushed());
}

std::int64_t MockTranscriptionProvider::receivedSampleFrames() const {
    std::lock_guard guard(lock_);
    return receivedSampleFrames_;
}

}  // namespace TembraCore
