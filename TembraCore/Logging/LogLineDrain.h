#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"

namespace TembraCore {

// Carries formatted log lines from any thread to one consumer task that writes them in order.
// Producers never wait: under a burst the oldest waiting line is dropped and counted, and the count
// is reported in one line written just before the next item the consumer takes. Barriers let a
// flush wait until everything queued before it has been written.
class LogLineDrain {
  public:
    struct Item {
        std::string line;
        // Set for a barrier: run when the consumer reaches it (or at once if it is dropped).
        Async::UniqueFunction<void()> barrier;
    };
    using YieldResult = Async::YieldResult<Item>;
    using DropReport = Async::UniqueFunction<std::string(std::int64_t)>;
    using WriteTarget = Async::UniqueFunction<Async::Task<void>(std::string)>;

    LogLineDrain(std::size_t capacity, DropReport dropReport, WriteTarget write);
    // Finishes the stream: the consumer writes what is still queued, then ends.
    ~LogLineDrain();
    LogLineDrain(const LogLineDrain&) = delete;
    LogLineDrain& operator=(const LogLineDrain&) = delete;

    // Queues one line; never blocks.
    void yieldLine(std::string line);
    // Counts a dropped line; runs a dropped barrier at once so its waiter cannot hang.
    void handleYieldResult(YieldResult result);
    // Resumes `waiter` once every earlier item has been consumed.
    void enqueueBarrier(Async::Continuation<void> waiter);

  private:
    struct Shared {
        Async::Channel<Item> channel;
        std::atomic<std::int64_t> drops{0};
        DropReport dropReport;
        WriteTarget write;
    };
    static Async::Task<void> consume(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace TembraCore
