#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "TembraCore/Logging/LogLineDrain.h"

using namespace TembraCore;
using namespace std::chrono_literals;

namespace {

// A write target that records lines and holds the consumer inside its first write until released.
struct HeldWriter {
    std::mutex mutex;
    std::vector<std::string> lines;
    Async::Channel<int> gate;
    std::atomic<bool> holding{false};

    LogLineDrain::WriteTarget target() {
        return [this](std::string line) -> Async::Task<void> {
            if (!holding.exchange(true))
                co_await gate.next();
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        };
    }
    void waitUntilHolding() {
        while (!holding)
            std::this_thread::sleep_for(1ms);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

void flush(LogLineDrain& drain) {
    Async::blockOn([&drain]() -> Async::Task<void> {
        co_await Async::withContinuation<void>(
            [&drain](Async::Continuation<void> c) { drain.enqueueBarrier(std::move(c)); });
    });
}

LogLineDrain::DropReport report() {
    return [](std::int64_t n) { return "dropped " + std::to_string(n); };
}

}  // namespace

TEST(LogLineDrain, DropsTheOldestUnderABurstAndReportsTheCountOnce) {
    HeldWriter writer;
    LogLineDrain drain(1024, report(), writer.target());
    drain.yieldLine("held");
    writer.waitUntilHolding();
    for (int i = 0; i < 1030; ++i)
        drain.yieldLine("line " + std::to_string(i));
    writer.gate.yield(1);
    // Waits for the lines rather than flushing: a barrier queued now could push one more line out.
    auto lines = writer.snapshot();
    for (int i = 0; i < 10'000 && lines.size() < 1026u; ++i) {
        std::this_thread::sleep_for(1ms);
        lines = writer.snapshot();
    }
    ASSERT_EQ(lines.size(), 1 + 1 + 1024u);
    EXPECT_EQ(lines[0], "held");
    EXPECT_EQ(lines[1], "dropped 6");
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ(lines[2 + i], "line " + std::to_string(i + 6));
}

TEST(LogLineDrain, ADroppedBarrierReleasesItsWaiterAtOnce) {
    HeldWriter writer;
    LogLineDrain drain(1, report(), writer.target());
    drain.yieldLine("held");
    writer.waitUntilHolding();
    auto flushed = Async::spawn(Async::ThreadPool::shared(), [&drain]() -> Async::Task<void> {
        co_await Async::withContinuation<void>(
            [&drain](Async::Continuation<void> c) { drain.enqueueBarrier(std::move(c)); });
    });
    // With room for one item, the next line pushes the waiting barrier out.
    while (!flushed.isFinished()) {
        drain.yieldLine("pusher");
        std::this_thread::sleep_for(1ms);
    }
    writer.gate.yield(1);
    flush(drain);
    const auto lines = writer.snapshot();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "held");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i] == "pusher" || lines[i].starts_with("dropped ")) << lines[i];
    }
}
