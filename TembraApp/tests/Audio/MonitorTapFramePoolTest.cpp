#include "TembraApp/Audio/MonitorTapFramePool.h"

#include <gtest/gtest.h>

#include <thread>

#include "TembraCore/tests/Audio/CaptureTestSupport.h"

using TembraApp::MonitorTapFramePool;
using TembraCore::Testing::drain;
using TembraCore::Testing::nextOf;
using Ready = MonitorTapFramePool::Ready;

namespace {

constexpr Audio::Format stereo{48000, 2};

// `frames` stereo frames, every sample `value`.
std::vector<float> frames(std::uint32_t count, float value) {
    return std::vector<float>(count * 2, value);
}

void publish(MonitorTapFramePool& pool, std::uint32_t count, float value,
             std::uint64_t hostTime = 0) {
    const auto samples = frames(count, value);
    pool.publish(samples.data(), count, hostTime);
}

std::vector<Ready> announcements(MonitorTapFramePool& pool) {
    pool.stream().finish();
    return drain(pool.stream());
}

}  // namespace

TEST(MonitorTapFramePool, RefusesUnusableFormats) {
    EXPECT_EQ(MonitorTapFramePool::make(stereo, 0), nullptr);
    EXPECT_EQ(MonitorTapFramePool::make({48000, 0}, 64), nullptr);
    EXPECT_EQ(MonitorTapFramePool::make({0, 2}, 64), nullptr);
}

TEST(MonitorTapFramePool, AnnouncesACopyOfEachDelivery) {
    auto pool = MonitorTapFramePool::make(stereo, 64);
    const std::vector<float> samples{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
    pool->publish(samples.data(), 3, 777);

    const auto ready = nextOf(pool->stream());
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->slot, 0);
    EXPECT_EQ(ready->frames, 3u);
    EXPECT_EQ(ready->hostTime, 777u);
    const auto read = pool->beginReading(*ready);
    EXPECT_EQ(std::vector<float>(read.begin(), read.end()), samples);
    pool->endReading(*ready);
    EXPECT_EQ(pool->drops().dropped(), 0);
}

TEST(MonitorTapFramePool, IgnoredDeliveriesLeaveTheNextSlotWhereItWas) {
    struct Case {
        const char* name;
        bool nullData;
        std::uint32_t frames;
        int oversized;
    };
    const Case cases[] = {
        {"no data", true, 4, 0},
        {"fewer than one frame", false, 0, 0},
        {"larger than a slot", false, 65, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pool = MonitorTapFramePool::make(stereo, 64);
        const auto samples = frames(65, 0.5f);
        pool->publish(c.nullData ? nullptr : samples.data(), c.frames, 1);
        publish(*pool, 4, 0.25f, 2);

        const auto ready = announcements(*pool);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].slot, 0);
        EXPECT_EQ(ready[0].hostTime, 2u);
        EXPECT_EQ(pool->oversizedFrames(), c.oversized);
        EXPECT_EQ(pool->drops().dropped(), 0);
    }
}

TEST(MonitorTapFramePool, KeepsTheNewestEightAnnouncementsAndCountsTheRest) {
    auto pool = MonitorTapFramePool::make(stereo, 8);
    for (int i = 0; i < 11; ++i)
        publish(*pool, 2, static_cast<float>(i), static_cast<std::uint64_t>(i));

    EXPECT_EQ(pool->drops().dropped(), 3);
    EXPECT_TRUE(pool->drops().claimFirstReport());
    EXPECT_FALSE(pool->drops().claimFirstReport());
    const auto ready = announcements(*pool);
    ASSERT_EQ(ready.size(), 8u);
    EXPECT_EQ(ready.front().slot, 3);
    // The eleventh delivery filled slot 0 again.
    EXPECT_EQ(ready.back().slot, 0);
    EXPECT_EQ(ready.back().hostTime, 10u);
    for (const auto& announcement : ready) {
        const auto read = pool->beginReading(announcement);
        ASSERT_EQ(read.size(), 4u);
        EXPECT_EQ(read[0], static_cast<float>(announcement.hostTime));
        pool->endReading(announcement);
    }
}

TEST(MonitorTapFramePool, ASlotBeingReadIsNeverRefilled) {
    auto pool = MonitorTapFramePool::make(stereo, 8);
    publish(*pool, 2, 1.0f);
    const auto first = *nextOf(pool->stream());
    const auto read = pool->beginReading(first);

    // Ten more deliveries wrap onto slot 0 while it is read: that one is skipped and counted.
    for (int i = 0; i < 10; ++i)
        publish(*pool, 2, 2.0f);
    EXPECT_EQ(std::vector<float>(read.begin(), read.end()), frames(2, 1.0f));
    EXPECT_EQ(pool->drops().dropped(), 1 + 1);  // the skip, and one announcement pushed out
    pool->endReading(first);

    // Once read, the slot takes deliveries again: the tenth from here lands in it.
    for (int i = 0; i < 10; ++i)
        publish(*pool, 2, 3.0f);
    const auto last = announcements(*pool).back();
    EXPECT_EQ(last.slot, 0);
    const auto refilled = pool->beginReading(last);
    EXPECT_EQ(std::vector<float>(refilled.begin(), refilled.end()), frames(2, 3.0f));
}

TEST(MonitorTapFramePool, RefusesAnAnnouncementWhoseSlotWasRefilled) {
    auto pool = MonitorTapFramePool::make(stereo, 8);
    publish(*pool, 2, 1.0f);
    const auto stale = *nextOf(pool->stream());
    for (int i = 0; i < 10; ++i)
        publish(*pool, 2, 2.0f);

    EXPECT_TRUE(pool->beginReading(stale).empty());
    EXPECT_EQ(pool->drops().dropped(), 2 + 1);
}

TEST(MonitorTapFramePool, AReaderNeverSeesATornSlot) {
    constexpr std::uint32_t slotFrames = 256;
    constexpr int deliveries = 20000;
    auto pool = MonitorTapFramePool::make(stereo, slotFrames);
    std::thread writer([&] {
        std::vector<float> samples(slotFrames * 2);
        for (int i = 1; i <= deliveries; ++i) {
            std::fill(samples.begin(), samples.end(), static_cast<float>(i));
            pool->publish(samples.data(), slotFrames, static_cast<std::uint64_t>(i));
        }
        pool->stream().finish();
    });
    int read = 0;
    int torn = 0;
    while (const auto ready = nextOf(pool->stream())) {
        const auto samples = pool->beginReading(*ready);
        if (samples.empty())
            continue;
        ++read;
        const auto expected = static_cast<float>(ready->hostTime);
        torn += static_cast<int>(std::count_if(samples.begin(), samples.end(),
                                               [&](float v) { return v != expected; }) > 0);
        pool->endReading(*ready);
    }
    writer.join();
    EXPECT_GT(read, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(read + pool->drops().dropped(), deliveries);
}
