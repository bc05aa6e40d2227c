#pragma once

#include <deque>
#include <functional>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Continuation.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraCore {

// The overflow policy the ring implements: wait for room, and report once per overflow episode.
namespace AudioBackpressure {
enum class Overflow { backpressureAndReport };
}

// A bounded FIFO of captured chunks with backpressure instead of loss: a producer that finds it
// full waits until the consumer takes a chunk, and the first wait of each overflow episode calls
// onOverflow (on the ring, before the producer waits), so a slow consumer is noticed once per
// episode. Waiters are woken one per removal, longest-waiting first. No recording path uses it.
class BoundedSampleRing final : public Async::Actor {
  public:
    // A capacity below 1 becomes 1. onOverflow must not wait on the ring.
    BoundedSampleRing(int capacity, std::function<void()> onOverflow);

    Async::Task<void> enqueue(CapturedSamples chunk);
    // The oldest chunk, none when empty; never waits for a chunk.
    Async::Task<std::optional<CapturedSamples>> dequeue();
    Async::Task<int> count();
    Async::Task<int> maxBufferedObserved();
    Async::Task<int> overflowReportCount();
    // Producers suspended for want of room.
    Async::Task<int> waitingProducers();

    int capacity() const { return capacity_; }

  private:
    const int capacity_;
    const std::function<void()> onOverflow_;
    std::deque<CapturedSamples> buffer_;
    std::deque<Async::Continuation<void>> waiters_;
    bool inOverflowEpisode_ = false;
    int maxBufferedObserved_ = 0;
    int overflowReportCount_ = 0;
};

}  // namespace TembraCore
