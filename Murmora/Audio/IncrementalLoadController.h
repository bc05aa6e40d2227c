#pragma once

// Bounds how many chunks of an incrementally loaded file are in work at once: the reader asks for
// a slot before it hands a chunk out, the consumer frees it when done with the chunk.

#include <deque>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Continuation.h"

namespace Murmora {

class IncrementalLoadController : public Async::Actor {
  public:
    explicit IncrementalLoadController(int maxBufferedChunks);

    // Returns once a slot is free (at once after termination). One caller at a time: a resumed
    // waiter takes the freed slot without counting again.
    Async::Task<void> requestChunkSlot();
    // Frees a slot and wakes the oldest waiter.
    Async::Task<void> releaseChunkSlot();
    // Stops counting and wakes every waiter.
    Async::Task<void> terminate();

    Async::Task<int> activeChunks();

  private:
    int maxBufferedChunks_;
    int activeChunks_ = 0;
    std::deque<Async::Continuation<void>> waitingProducers_;
    bool isTerminated_ = false;
};

}  // namespace Murmora
