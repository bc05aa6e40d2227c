#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Async/Executor.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraDesignSystem/Wording/DateFormatterCache.h"
#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"
#include "TembraDesignSystem/Wording/SystemTimeZoneWatcher.h"
#include "TembraDesignSystem/Wording/TimeWords.h"
#include "TembraDesignSystem/tests/Wording/WordingTestSupport.h"

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::WordingTesting;

namespace display_calendar_test {

// Stands in for the display-time-zone preference store; counts the questions it is asked.
class PinnedZone final : public TimeZoneResolving {
  public:
    explicit PinnedZone(std::string zone) : zone_(std::move(zone)) {}
    std::string displayTimeZone() const override {
        ++asked;
        return zone_;
    }
    mutable std::atomic<int> asked = 0;

  private:
    std::string zone_;
};

// A zone the machine is not in, so a pinned display zone shows.
std::string otherZoneThanTheSystems() {
    return DeviceCalendar::timeZone() == "Pacific/Auckland" ? "Asia/Kolkata" : "Pacific/Auckland";
}

// Leaves the seam without a resolver after each test.
class DisplayCalendarTest : public ::testing::Test {
  protected:
    void TearDown() override { DisplayTimeZoneSeam::install(nullptr); }
};

}  // namespace display_calendar_test

using namespace display_calendar_test;

TEST_F(DisplayCalendarTest, APinnedZoneIsTheDisplayZoneWhileTheDeviceKeepsItsOwn) {
    const std::string pinned = otherZoneThanTheSystems();
    auto resolver = std::make_shared<PinnedZone>(pinned);
    DisplayTimeZoneSeam::install(resolver);
    EXPECT_EQ(CachedCalendar::current().timeZoneId(), pinned);
    EXPECT_NE(DeviceCalendar::timeZone(), pinned);
    // Kept until something changes: the resolver is asked once.
    EXPECT_EQ(CachedCalendar::current(), CachedCalendar::current());
    EXPECT_EQ(resolver->asked.load(), 1);

    // A new resolver empties the cache: the next read asks it.
    auto second = std::make_shared<PinnedZone>("Europe/Berlin");
    DisplayTimeZoneSeam::install(second);
    EXPECT_EQ(CachedCalendar::current().timeZoneId(), "Europe/Berlin");
    EXPECT_EQ(second->asked.load(), 1);

    DisplayTimeZoneSeam::install(nullptr);
    EXPECT_EQ(CachedCalendar::current().timeZoneId(), DeviceCalendar::timeZone());
}

TEST_F(DisplayCalendarTest, ChangeSignalsEmptyTheCacheOnTheMainActor) {
    auto resolver = std::make_shared<PinnedZone>("Europe/Berlin");
    DisplayTimeZoneSeam::install(resolver);
    CachedCalendar::current();
    for (const char* name : {CachedCalendar::displayTimeContextChanged,
                             SystemTimeZoneWatcher::didChangeNotification}) {
        const int before = resolver->asked.load();
        TembraCore::NotificationCenter::defaultCenter().post(name);
        // Posted off the main actor: the handler hops there, so the cache empties when the main
        // actor runs.
        Async::MainActor::executor().runPending();
        CachedCalendar::current();
        CachedCalendar::current();
        EXPECT_EQ(resolver->asked.load(), before + 1) << name;
    }
    // Other names leave the cache alone.
    const int before = resolver->asked.load();
    TembraCore::NotificationCenter::defaultCenter().post("tembra.notesChanged");
    Async::MainActor::executor().runPending();
    CachedCalendar::current();
    EXPECT_EQ(resolver->asked.load(), before);
}

TEST_F(DisplayCalendarTest, UnknownPinnedZoneFallsBackToTheSystemZone) {
    DisplayTimeZoneSeam::install(std::make_shared<PinnedZone>("Nowhere/Atlantis"));
    EXPECT_EQ(CachedCalendar::current().timeZoneId(), DeviceCalendar::timeZone());
}

TEST_F(DisplayCalendarTest, MeetingClockTextsReadTheDisplayCalendar) {
    DisplayTimeZoneSeam::install(std::make_shared<PinnedZone>("Asia/Tokyo"));
    ScopedUserLocale user("en_US");
    CachedCalendar::invalidate();
    const auto tokyo = zone("Asia/Tokyo");
    const auto start = at(tokyo, 2026, 3, 5, 14, 5);
    EXPECT_EQ(meetingClockText(start), "2:05 PM");
    EXPECT_EQ(meetingClockText(std::nullopt), "");
    EXPECT_EQ(meetingTimeRangeText(start, at(tokyo, 2026, 3, 5, 15, 30)), "2:05 PM \u2013 3:30 PM");
    EXPECT_EQ(meetingTimeRangeText(start, std::nullopt), "2:05 PM");
    EXPECT_EQ(meetingTimeRangeText(std::nullopt, start), "");
}

TEST(LockedDateFormatterCacheTest, KeysByZoneAndLocaleAndFormatsInEach) {
    const auto berlin = zone("Europe/Berlin").withLocale("en_US");
    const auto tokyo = zone("Asia/Tokyo").withLocale("en_US");
    const std::int64_t instant = 1772719500000;  // 2026-03-05 14:05 UTC
    const LockedDateFormatterCache::Shape shape =
        LockedDateFormatterCache::Format{"HH:mm '(keyed)'"};
    const auto before = LockedDateFormatterCache::formattersCreated();
    EXPECT_EQ(LockedDateFormatterCache::string(shape, berlin, instant), "15:05 (keyed)");
    EXPECT_EQ(LockedDateFormatterCache::string(shape, tokyo, instant), "23:05 (keyed)");
    EXPECT_EQ(LockedDateFormatterCache::string(shape, berlin, instant + 60'000), "15:06 (keyed)");
    EXPECT_EQ(LockedDateFormatterCache::formattersCreated() - before, 2u);

    // Styles and templates follow the locale; a calendar without one takes the user's.
    const LockedDateFormatterCache::Shape timeOnly =
        LockedDateFormatterCache::Styles{DateFormatStyle::none, DateFormatStyle::shortStyle};
    EXPECT_EQ(replacingSpecialSpaces(LockedDateFormatterCache::string(timeOnly, berlin, instant)),
              "3:05 PM");
    EXPECT_EQ(LockedDateFormatterCache::string("j:mm", berlin.withLocale("de_DE"), instant),
              "15:05");
    ScopedUserLocale user("en_GB");
    const auto unlocalized = zone("Europe/Berlin");
    EXPECT_EQ(LockedDateFormatterCache::string("j:mm", unlocalized, instant), "15:05");
}

TEST(LockedDateFormatterCacheTest, ThreadsAskingForOneKeyShareOneFormatter) {
    const auto calendar = zone("Europe/Berlin").withLocale("en_US");
    const LockedDateFormatterCache::Shape shape =
        LockedDateFormatterCache::Format{"yyyy-MM-dd HH:mm '(shared)'"};
    const auto before = LockedDateFormatterCache::formattersCreated();
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::int64_t instant = 1772719500000 + (t * 50 + i) * 60'000LL;
                const auto text = LockedDateFormatterCache::string(shape, calendar, instant);
                if (text.rfind("2026-03-0", 0) != 0 || text.size() != 25) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(LockedDateFormatterCache::formattersCreated() - before, 1u);
}
