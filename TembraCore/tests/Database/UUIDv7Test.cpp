#include "TembraCore/Database/UUIDv7.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace TembraCore {
namespace {

int counterOf(const UUID& uuid) {
    return ((uuid.bytes[6] & 0x0F) << 8) | uuid.bytes[7];
}

void expectVersionAndVariant(const UUID& uuid) {
    EXPECT_EQ(uuid.bytes[6] & 0xF0, 0x70);
    EXPECT_EQ(uuid.bytes[8] & 0xC0, 0x80);
}

TEST(MonotonicUUIDv7Generator, CountsWithinOneMillisecondAndBorrowsTheNextAfter4096) {
    constexpr std::int64_t t = 1'735'689'600'123;
    MonotonicUUIDv7Generator generator([] { return t; });
    std::vector<UUID> made;
    for (int i = 0; i < 4097; ++i) {
        made.push_back(generator.next());
    }
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(UUIDv7::timestamp(made[i]), t) << i;
        ASSERT_EQ(counterOf(made[i]), i);
    }
    EXPECT_EQ(UUIDv7::timestamp(made[4096]), t + 1);
    EXPECT_EQ(counterOf(made[4096]), 0);

    for (std::size_t i = 1; i < made.size(); ++i) {
        ASSERT_LT(made[i - 1], made[i]) << i;
        ASSERT_LT(made[i - 1].text(), made[i].text()) << i;
        expectVersionAndVariant(made[i]);
    }
}

TEST(MonotonicUUIDv7Generator, NeverGoesBackWhenTheClockDoes) {
    std::int64_t now = 5'000;
    MonotonicUUIDv7Generator generator([&] { return now; });
    const UUID first = generator.next();
    EXPECT_EQ(UUIDv7::timestamp(first), 5'000);
    EXPECT_EQ(counterOf(first), 0);

    now = 4'900;
    const UUID afterStepBack = generator.next();
    EXPECT_EQ(UUIDv7::timestamp(afterStepBack), 5'000);
    EXPECT_EQ(counterOf(afterStepBack), 1);
    EXPECT_LT(first, afterStepBack);

    now = 5'001;
    const UUID nextMillisecond = generator.next();
    EXPECT_EQ(UUIDv7::timestamp(nextMillisecond), 5'001);
    EXPECT_EQ(counterOf(nextMillisecond), 0);
    EXPECT_LT(afterStepBack, nextMillisecond);
}

TEST(MonotonicUUIDv7Generator, BorrowedMillisecondsStayOrderedWhenTheClockCatchesUp) {
    std::int64_t now = 100;
    MonotonicUUIDv7Generator generator([&] { return now; });
    UUID last = generator.next();
    for (int i = 0; i < 4096 * 2 + 10; ++i) {
        const UUID next = generator.next();
        ASSERT_LT(last, next);
        last = next;
    }
    EXPECT_EQ(UUIDv7::timestamp(last), 102);
    now = 101;  // the clock has not caught up with the borrowed milliseconds
    const UUID caughtUp = generator.next();
    EXPECT_LT(last, caughtUp);
}

TEST(MonotonicUUIDv7Generator, IdentifiersFromManyThreadsAreDistinct) {
    MonotonicUUIDv7Generator generator([] { return std::int64_t{42}; });
    std::vector<std::vector<UUID>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& made : perThread) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                made.push_back(generator.next());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<UUID> all;
    for (const auto& made : perThread) {
        EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
        all.insert(made.begin(), made.end());
    }
    EXPECT_EQ(all.size(), 8000u);
}

TEST(UUIDv7, MakesIdentifiersStampedWithTheCurrentMillisecond) {
    const std::int64_t before = UTCClock::nowMillis();
    const UUID uuid = UUIDv7::make();
    const std::int64_t after = UTCClock::nowMillis();
    ASSERT_TRUE(UUIDv7::timestamp(uuid).has_value());
    EXPECT_GE(*UUIDv7::timestamp(uuid), before);
    EXPECT_LE(*UUIDv7::timestamp(uuid), after + 1);
    EXPECT_LT(uuid, UUIDv7::make());
    expectVersionAndVariant(uuid);
}

TEST(UUIDv7, TimestampIsOnlyReadFromVersion7) {
    EXPECT_EQ(UUIDv7::timestamp(UUID::random()), std::nullopt);
    UUID zero;
    EXPECT_EQ(UUIDv7::timestamp(zero), std::nullopt);
}

TEST(UUID, TextIsTheLowerCaseStandardForm) {
    UUID uuid;
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
        uuid.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    EXPECT_EQ(uuid.text(), "a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf");

    const UUID random = UUID::random();
    EXPECT_EQ(random.bytes[6] & 0xF0, 0x40);
    EXPECT_EQ(random.bytes[8] & 0xC0, 0x80);
    EXPECT_NE(random, UUID::random());
}

TEST(UTCClock, RoundsTowardMinusInfinityAndConvertsBack) {
    using namespace std::chrono;
    EXPECT_EQ(UTCClock::millis(system_clock::time_point(nanoseconds(1'999'999))), 1);
    EXPECT_EQ(UTCClock::millis(system_clock::time_point(nanoseconds(-1))), -1);
    EXPECT_EQ(UTCClock::millis(system_clock::time_point(milliseconds(-1'000))), -1'000);
    EXPECT_EQ(UTCClock::date(1'735'689'600'123).time_since_epoch().count(), 1'735'689'600'123);
    EXPECT_EQ(UTCClock::millis(UTCClock::date(-86'400'001)), -86'400'001);
}

}  // namespace
}  // namespace TembraCore
