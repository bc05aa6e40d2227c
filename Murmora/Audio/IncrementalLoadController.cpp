#include "Murmora/Audio/IncrementalLoadController.h"

namespace Murmora {

IncrementalLoadController::IncrementalLoadController(int maxBufferedChunks)
    : maxBufferedChunks_(maxBufferedChunks) {}

Async::Task<void> IncrementalLoadController::requestChunkSlot() {
    co_await enter();
    if (isTerminated_)
        co_return;
    if (activeChunks_ < maxBufferedChunks_) {
        ++activeChunks_;
        co_return;
    }
    auto wait = [this](Async::Continuation<void> continuation) {
        waitingProducers_.push_back(std::move(continuation));
    };
    co_await Async::withContinuation<void>(wait);
    if (!isTerminated_)
        ++activeChunks_;
}

Async::Task<void> IncrementalLoadController::releaseChunkSlot() {
    co_await enter();
    if (activeChunks_ == 0)
        co_return;
    --activeChunks_;
    if (!waitingProducers_.empty() && activeChunks_ < maxBufferedChunks_) {
        Async::Continuation<void> oldest = std::move(waitingProducers_.front());
        waitingProducers_.pop_front();
        oldest.resume();
    }
}

Async::Task<void> IncrementalLoadController::terminate() {
    co_await enter();
    isTerminated_ = true;
    std::deque<Async::Continuation<void>> waiting = std::move(waitingProducers_);
    waitingProducers_.clear();
    for (Async::Continuation<void>& waiter : waiting)
        waiter.resume();
}

Async::Task<int> IncrementalLoadController::activeChunks() {
    co_await enter();
    co_return activeChunks_;
}

}  // namespace Murmora
