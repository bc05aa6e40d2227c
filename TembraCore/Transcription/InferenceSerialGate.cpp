#include "TembraCore/Transcription/InferenceSerialGate.h"

namespace TembraCore {

Async::Task<void> InferenceSerialGate::acquire() {
    co_await enter();
    if (!isHeld_) {
        isHeld_ = true;
        co_return;
    }
    // The gate stays held while it passes from the releasing holder to this caller, so a caller
    // arriving in between can never overtake the queue.
    co_await Async::withContinuation<void>(
        [this](Async::Continuation<void> turn) { waiters_.push_back(std::move(turn)); });
}

Async::Task<void> InferenceSerialGate::release() {
    co_await enter();
    if (waiters_.empty()) {
        isHeld_ = false;
        co_return;
    }
    auto next = std::move(waiters_.front());
    waiters_.pop_front();
    next.resume();
}

Async::Task<std::size_t> InferenceSerialGate::waitingCount() {
    co_await enter();
    co_return waiters_.size();
}

}  // namespace TembraCore
