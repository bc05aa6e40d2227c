#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TembraCore/Audio/BoundedSampleRing.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace {

Async::TaskHandle<void> produce(const std::shared_ptr<BoundedSampleRing>& ring,
                                std::uint64_t hostTime) {
    return Async::spawn(Async::ThreadPool::shared(), [ring, hostTime] {
        return ring->enqueue(chunk(CaptureSource::mic, hostTime));
    });
}

// Waits (briefly) until the ring's reports reach `reports`: a producer is suspended by then.
void waitForReports(BoundedSampleRing& ring, int reports) {
    while (await([&] { return ring.overflowReportCount(); }) != reports)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

TEST(BoundedSampleRing, FullRingMakesProducersWaitAndReportsOncePerEpisode) {
    std::atomic<int> reports = 0;
    auto ring = std::make_shared<BoundedSampleRing>(2, [&] { ++reports; });
    produce(ring, 1).get();
    produce(ring, 2).get();
    auto third = produce(ring, 3);
    waitForReports(*ring, 1);
    auto fourth = produce(ring, 4);
    // The fourth producer joins the same episode: no second report.
    while (await([&] { return ring->waitingProducers(); }) != 2)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_EQ(await([&] { return ring->overflowReportCount(); }), 1);

    EXPECT_EQ(await([&] { return ring->dequeue(); })->hostTime, 1u);
    third.get();  // only the longest-waiting producer is woken
    EXPECT_FALSE(fourth.isFinished());
    EXPECT_EQ(await([&] { return ring->count(); }), 2);

    auto fifth = produce(ring, 5);
    waitForReports(*ring, 2);  // a new episode began
    EXPECT_EQ(reports.load(), 2);

    std::vector<std::uint64_t> order;
    while (order.size() < 4) {
        if (auto next = await([&] { return ring->dequeue(); }))
            order.push_back(next->hostTime);
    }
    fourth.get();
    fifth.get();
    EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 3, 4, 5}));
    EXPECT_EQ(await([&] { return ring->maxBufferedObserved(); }), 2);
}

TEST(BoundedSampleRing, CapacityBelowOneIsOneAndEmptyDequeueChangesNothing) {
    for (int capacity : {0, -3}) {
        auto ring = std::make_shared<BoundedSampleRing>(capacity, nullptr);
        EXPECT_EQ(ring->capacity(), 1);
        EXPECT_EQ(await([&] { return ring->dequeue(); }), std::nullopt);
        produce(ring, 1).get();
        auto waiting = produce(ring, 2);
        waitForReports(*ring, 1);
        EXPECT_EQ(await([&] { return ring->dequeue(); })->hostTime, 1u);
        waiting.get();
        EXPECT_EQ(await([&] { return ring->maxBufferedObserved(); }), 1);
    }
}
