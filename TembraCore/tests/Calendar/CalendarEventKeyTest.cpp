#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "TembraCore/Calendar/CalendarEventDay.h"
#include "TembraCore/Calendar/CalendarSourceKey.h"
#include "TembraCore/Calendar/EventRecordingAffordance.h"
#include "TembraCore/Calendar/GregorianCalendar.h"

using TembraCore::CalendarSourceKey;
using TembraCore::GregorianCalendar;
namespace EventRecordingAffordance = TembraCore::EventRecordingAffordance;

TEST(CalendarSourceKey, MadeFromTheRowIdentifiers) {
    using Text = std::optional<std::string>;
    struct Case {
        Text id, sourceSub, eventId;
        std::optional<CalendarSourceKey> expected;
    };
    const std::vector<Case> cases = {
        {"L1", "sub", std::nullopt, CalendarSourceKey::local("L1")},
        {"L1", "sub", "E1", CalendarSourceKey::source("sub", "E1")},
        {std::nullopt, "", "", CalendarSourceKey::source("", "")},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, "E1", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarSourceKey::make(c.id, c.sourceSub, c.eventId), c.expected)
            << c.id.value_or("-") << "/" << c.sourceSub.value_or("-") << "/"
            << c.eventId.value_or("-");
}

TEST(CalendarSourceKey, EqualityAndHashingKeepCasesApart) {
    const auto a = CalendarSourceKey::source("sub", "E1");
    EXPECT_NE(a, CalendarSourceKey::source("sub", "E2"));
    EXPECT_NE(CalendarSourceKey::local("X"), CalendarSourceKey::source("X", ""));
    EXPECT_NE(CalendarSourceKey::local("X"), CalendarSourceKey::source("X", "X"));
    const std::hash<CalendarSourceKey> hash;
    EXPECT_EQ(hash(a), hash(CalendarSourceKey::source("sub", "E1")));
    const std::unordered_set<CalendarSourceKey> keys = {
        a, CalendarSourceKey::source("sub", "E1"), CalendarSourceKey::source("sub", "E2"),
        CalendarSourceKey::local("sub"), CalendarSourceKey::local("E1")};
    EXPECT_EQ(keys.size(), 4u);
}

namespace calendar_event_key_test {

std::int64_t at(const GregorianCalendar& calendar, int year, int month, int day, int hour,
                int minute = 0) {
    return *calendar.instant({year, month, day}, hour) + minute * 60'000LL;
}

std::int64_t storedMidnight(int year, int month, int day) {
    return at(TembraCore::CalendarEventDay::storageCalendar(), year, month, day, 0);
}

}  // namespace calendar_event_key_test

TEST(EventRecordingAffordance, EndsTodayOrLater) {
    using calendar_event_key_test::at;
    using calendar_event_key_test::storedMidnight;
    const auto berlin = *GregorianCalendar::inTimeZone("Europe/Berlin");
    const std::int64_t now = at(berlin, 2026, 3, 10, 15);
    EXPECT_TRUE(EventRecordingAffordance::endsTodayOrLater(std::nullopt, false, now, berlin));
    EXPECT_TRUE(
        EventRecordingAffordance::endsTodayOrLater(at(berlin, 2026, 3, 10, 8), false, now, berlin));
    EXPECT_FALSE(EventRecordingAffordance::endsTodayOrLater(at(berlin, 2026, 3, 9, 23, 59), false,
                                                            now, berlin));
    // An all-day event on 9 March stores the end 10 March 00:00 UTC.
    EXPECT_FALSE(
        EventRecordingAffordance::endsTodayOrLater(storedMidnight(2026, 3, 10), true, now, berlin));
    EXPECT_TRUE(
        EventRecordingAffordance::endsTodayOrLater(storedMidnight(2026, 3, 11), true, now, berlin));
}

// East of UTC the local day starts before the UTC midnight that ends yesterday's all-day event:
// the event's last date, not that instant, decides.
TEST(EventRecordingAffordance, YesterdaysAllDayEventHasEndedInEveryZone) {
    using calendar_event_key_test::at;
    using calendar_event_key_test::storedMidnight;
    for (const char* zone :
         {"Asia/Tokyo", "Pacific/Kiritimati", "UTC", "America/Los_Angeles", "Pacific/Pago_Pago"}) {
        const auto calendar = *GregorianCalendar::inTimeZone(zone);
        for (const int hour : {0, 5, 12, 23}) {
            const std::int64_t now = at(calendar, 2026, 3, 10, hour);
            EXPECT_FALSE(EventRecordingAffordance::endsTodayOrLater(storedMidnight(2026, 3, 10),
                                                                    true, now, calendar))
                << zone << " " << hour;
            EXPECT_TRUE(EventRecordingAffordance::endsTodayOrLater(storedMidnight(2026, 3, 11),
                                                                   true, now, calendar))
                << zone << " " << hour;
        }
    }
}

TEST(EventRecordingAffordance, IsUpcoming) {
    const std::int64_t now = 1'800'000'000'000;
    EXPECT_TRUE(EventRecordingAffordance::isUpcoming(now + 1, false, now));
    EXPECT_FALSE(EventRecordingAffordance::isUpcoming(now, false, now));
    EXPECT_FALSE(EventRecordingAffordance::isUpcoming(now - 1, false, now));
    EXPECT_FALSE(EventRecordingAffordance::isUpcoming(now + 86'400'000, true, now));
    EXPECT_FALSE(EventRecordingAffordance::isUpcoming(std::nullopt, false, now));
}
