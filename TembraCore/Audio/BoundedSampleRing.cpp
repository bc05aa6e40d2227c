#include "TembraCore/Audio/BoundedSampleRing.h"

#include <algorithm>

namespace TembraCore {

BoundedSampleRing::BoundedSampleRing(int capacity, std::function<void()> onOverflow)
    : capacity_(std::max(capacity, 1)), onOverflow_(std::move(onOverflow)) {}

Async::Task<void> BoundedSampleRing::enqueue(CapturedSamples chunk) {
    co_await enter();
    // A woken producer is not promised the free place: another may have taken it first.
    while (static_cast<int>(buffer_.size()) >= capacity_) {
        if (!inOverflowEpisode_) {
            inOverflowEpisode_ = true;
            ++overflowReportCount_;
            if (onOverflow_)
                onOverflow_();
        }
        auto wait = [this](Async::Continuation<void> resume) {
            waiters_.push_back(std::move(resume));
        };
        co_await Async::withContinuation<void>(std::move(wait));
    }
    buffer_.push_back(std::move(chunk));
    maxBufferedObserved_ = std::max(maxBufferedObserved_, static_cast<int>(buffer_.size()));
}

Async::Task<std::optional<CapturedSamples>> BoundedSampleRing::dequeue() {
    co_await enter();
    if (buffer_.empty())
        co_return std::nullopt;
    CapturedSamples oldest = std::move(buffer_.front());
    buffer_.pop_front();
    inOverflowEpisode_ = false;
    if (!waiters_.empty()) {
        auto waiter = std::move(waiters_.front());
        waiters_.pop_front();
        waiter.resume();
    }
    co_return oldest;
}

Async::Task<int> BoundedSampleRing::count() {
    co_await enter();
    co_return static_cast<int>(buffer_.size());
}

Async::Task<int> BoundedSampleRing::maxBufferedObserved() {
    co_await enter();
    co_return maxBufferedObserved_;
}

Async::Task<int> BoundedSampleRing::overflowReportCount() {
    co_await enter();
    co_return overflowReportCount_;
}

Async::Task<int> BoundedSampleRing::waitingProducers() {
    co_await enter();
    co_return static_cast<int>(waiters_.size());
}

}  // namespace TembraCore
