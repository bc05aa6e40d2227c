#include <gtest/gtest.h>

#include <thread>

#include "Platform/Async/Async.h"

using namespace Async;
using namespace std::chrono_literals;

namespace {

using Kind = YieldResult<int>::Kind;

Task<std::vector<int>> drain(Channel<int> channel) {
    std::vector<int> values;
    while (auto value = co_await channel.next())
        values.push_back(*value);
    co_return values;
}

}  // namespace

TEST(Channel, BufferingPoliciesKeepWhatTheyPromise) {
    struct Case {
        const char* name;
        BufferingPolicy policy;
        std::vector<Kind> results;
        std::vector<std::optional<int>> dropped;
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"unbounded",
         BufferingPolicy::unbounded(),
         {Kind::enqueued, Kind::enqueued, Kind::enqueued, Kind::enqueued},
         {{}, {}, {}, {}},
         {1, 2, 3, 4}},
        {"newest 2",
         BufferingPolicy::bufferingNewest(2),
         {Kind::enqueued, Kind::enqueued, Kind::dropped, Kind::dropped},
         {{}, {}, 1, 2},
         {3, 4}},
        {"oldest 2",
         BufferingPolicy::bufferingOldest(2),
         {Kind::enqueued, Kind::enqueued, Kind::dropped, Kind::dropped},
         {{}, {}, 3, 4},
         {1, 2}},
        {"newest 0",
         BufferingPolicy::bufferingNewest(0),
         {Kind::dropped, Kind::dropped, Kind::dropped, Kind::dropped},
         {1, 2, 3, 4},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Channel<int> channel(c.policy);
        for (int i = 1; i <= 4; ++i) {
            auto result = channel.yield(i);
            EXPECT_EQ(result.kind, c.results[i - 1]);
            EXPECT_EQ(result.droppedValue, c.dropped[i - 1]);
        }
        channel.finish();
        EXPECT_EQ(blockOn([channel] { return drain(channel); }), c.kept);
        EXPECT_EQ(channel.yield(9).kind, Kind::terminated);
    }
}

TEST(Channel, FinishWakesAWaitingConsumerAndRunsTheHandlerOnce) {
    Channel<int> channel;
    std::vector<Termination> reasons;
    channel.onTermination([&](Termination reason) { reasons.push_back(reason); });
    auto consumer = spawn(ThreadPool::shared(), [channel] { return drain(channel); });
    channel.yield(1);
    std::this_thread::sleep_for(5ms);
    channel.finish();
    channel.finish();
    EXPECT_EQ(consumer.get(), std::vector<int>{1});
    EXPECT_EQ(reasons, std::vector<Termination>{Termination::finished});
}

TEST(Channel, FinishingWithAnErrorThrowsItOnceAfterTheWaitingValues) {
    for (const bool waiting : {false, true}) {
        Channel<int> channel;
        auto consumer = spawn(ThreadPool::shared(), [channel]() -> Task<std::vector<int>> {
            std::vector<int> values;
            try {
                while (auto value = co_await channel.next())
                    values.push_back(*value);
            } catch (const std::runtime_error& error) {
                values.push_back(-1);
            }
            // The error is not thrown again; the sequence simply stays ended.
            const std::optional<int> after = co_await channel.next();
            values.push_back(after ? *after : -2);
            co_return values;
        });
        channel.yield(1);
        if (waiting)
            std::this_thread::sleep_for(5ms);
        channel.finish(std::make_exception_ptr(std::runtime_error("unreadable")));
        EXPECT_EQ(consumer.get(), (std::vector<int>{1, -1, -2}));
    }
}

TEST(Channel, CancellingTheConsumerEndsTheSequence) {
    Channel<int> channel;
    std::atomic<int> reason{-1};
    channel.onTermination([&](Termination r) { reason = static_cast<int>(r); });
    auto consumer = spawn(ThreadPool::shared(), [channel] { return drain(channel); });
    std::this_thread::sleep_for(5ms);
    consumer.cancel();
    EXPECT_TRUE(consumer.get().empty());
    EXPECT_EQ(reason.load(), static_cast<int>(Termination::cancelled));
    EXPECT_EQ(channel.yield(1).kind, Kind::terminated);
}

TEST(Channel, KeepsEachProducersOrderUnderConcurrentYields) {
    Channel<int> channel;
    auto consumer = spawn(ThreadPool::shared(), [channel] { return drain(channel); });
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([channel, p] {
            for (int i = 0; i < 1000; ++i)
                channel.yield(p * 10000 + i);
        });
    }
    for (auto& producer : producers)
        producer.join();
    channel.finish();
    const auto values = consumer.get();
    ASSERT_EQ(values.size(), 4000u);
    std::vector<int> last(4, -1);
    for (int value : values) {
        const int p = value / 10000;
        EXPECT_GT(value % 10000, last[p]);
        last[p] = value % 10000;
    }
}
