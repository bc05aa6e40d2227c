#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TembraCore/Calendar/CalendarEditModel.h"
#include "TembraCore/Calendar/CalendarReschedule.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {
namespace calendar_reschedule_test {

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t march8thUTC = 1'709'856'000'000;  // 2024-03-08T00:00:00Z

const GregorianCalendar& losAngeles() {
    static const GregorianCalendar calendar = *GregorianCalendar::inTimeZone("America/Los_Angeles");
    return calendar;
}

std::int64_t laDay(int year, int month, int day) {
    return *losAngeles().startOfDay(year, month, day);
}

std::int64_t laTime(int year, int month, int day, int hour, int minute) {
    return *losAngeles().instant({year, month, day}, hour, minute);
}

}  // namespace calendar_reschedule_test

TEST(CalendarReschedule, AllDayEventsMoveInWholeStoredDays) {
    using namespace calendar_reschedule_test;
    // Across the spring-forward night of 10 March, still exactly four 24-hour steps.
    const auto moved = CalendarReschedule::moved(march8thUTC, march8thUTC + 2 * dayMs,
                                                 laDay(2024, 3, 12), 0, true, losAngeles());
    EXPECT_EQ(moved, (CalendarReschedule::Times{march8thUTC + 4 * dayMs, march8thUTC + 6 * dayMs}));

    const auto back = CalendarReschedule::moved(march8thUTC, march8thUTC + dayMs, laDay(2024, 3, 6),
                                                600, true, losAngeles());
    EXPECT_EQ(back.startsAtMs, march8thUTC - 2 * dayMs);

    // East of UTC the stored date still decides where it starts from.
    const auto tokyo = *GregorianCalendar::inTimeZone("Asia/Tokyo");
    const auto inTokyo = CalendarReschedule::moved(march8thUTC, march8thUTC + dayMs,
                                                   *tokyo.startOfDay(2024, 3, 9), 0, true, tokyo);
    EXPECT_EQ(inTokyo.startsAtMs, march8thUTC + dayMs);
}

TEST(CalendarReschedule, TimedEventsLandOnTheMinuteOfTheTargetDay) {
    using namespace calendar_reschedule_test;
    const std::int64_t start = laTime(2024, 5, 1, 9, 0);
    struct Case {
        const char* name;
        std::int64_t targetDay;
        int minute;
        std::int64_t expectedStart;
    };
    const std::vector<Case> cases = {
        {"14:30", laDay(2024, 5, 3), 870, laTime(2024, 5, 3, 14, 30)},
        {"skipped 02:30 becomes 03:00", laDay(2024, 3, 10), 150, laTime(2024, 3, 10, 3, 0)},
        // 01:30 happens twice on 3 November; the first is still daylight time (UTC-7).
        {"repeated 01:30 takes the first", laDay(2024, 11, 3), 90, 1'730'622'600'000},
        {"no such minute keeps the target", laDay(2024, 5, 3) + 60'000, 1440,
         laDay(2024, 5, 3) + 60'000},
        {"negative minute keeps the target", laDay(2024, 5, 3), -30, laDay(2024, 5, 3)},
    };
    for (const auto& c : cases) {
        const auto moved = CalendarReschedule::moved(start, start + 2'700'000, c.targetDay,
                                                     c.minute, false, losAngeles());
        EXPECT_EQ(moved, (CalendarReschedule::Times{c.expectedStart, c.expectedStart + 2'700'000}))
            << c.name;
    }
}

TEST(CalendarReschedule, EditCarriesTheEventWithItsNewTimes) {
    using namespace calendar_reschedule_test;
    CalendarEvent timed("row-1", "Design review");
    timed.sourceEventId = "g-42";
    timed.startsAtMs = laTime(2024, 5, 1, 9, 0);
    timed.endsAtMs = laTime(2024, 5, 1, 10, 0);
    timed.timezone = "Europe/Paris";
    timed.location = "Room 2";
    timed.description = "<b>agenda</b>";
    const std::int64_t newStart = laTime(2024, 5, 2, 11, 0);

    const auto edit = CalendarEventEdit::rescheduling(
        timed, newStart, newStart + 3'600'000, "America/Los_Angeles", CalendarEditScope::allEvents,
        AttendeeNotification::all);
    CalendarEventDraft draft;
    draft.title = "Design review";
    draft.startsAtMs = newStart;
    draft.endsAtMs = newStart + 3'600'000;
    draft.timeZoneIdentifier = "Europe/Paris";  // the event's own zone wins for a timed event
    draft.location = "Room 2";
    draft.notes = "<b>agenda</b>";
    EXPECT_EQ(edit, (CalendarEventEdit{"g-42", *timed.startsAtMs, *timed.endsAtMs, draft,
                                       CalendarEditScope::allEvents, AttendeeNotification::all}));

    CalendarEvent bare("row-2", std::nullopt);
    const std::int64_t now = 1'714'000'000'123;
    const auto fromNow = CalendarEventEdit::rescheduling(
        bare, newStart, std::nullopt, "America/Los_Angeles", CalendarEditScope::single,
        AttendeeNotification::none, ReminderDraft::unspecified(), now);
    EXPECT_EQ(fromNow.eventId, "");
    EXPECT_EQ(fromNow.draft.title, "");
    EXPECT_EQ(fromNow.originalStartsAtMs, now);
    EXPECT_EQ(fromNow.originalEndsAtMs, now + 3'600'000);
    EXPECT_EQ(fromNow.draft.endsAtMs, newStart + 3'600'000);
    EXPECT_EQ(fromNow.draft.timeZoneIdentifier, "America/Los_Angeles");

    CalendarEvent allDay("row-3", "Offsite");
    allDay.sourceEventId = "g-7";
    allDay.isAllDay = true;
    allDay.timezone = "Europe/Paris";
    allDay.startsAtMs = march8thUTC;
    allDay.endsAtMs = march8thUTC + 2 * dayMs;
    const auto moved = CalendarReschedule::moved(*allDay.startsAtMs, *allDay.endsAtMs,
                                                 laDay(2024, 3, 12), 0, true, losAngeles());
    const auto allDayEdit = CalendarEventEdit::rescheduling(
        allDay, moved.startsAtMs, moved.endsAtMs, "America/Los_Angeles", CalendarEditScope::single,
        AttendeeNotification::none);
    EXPECT_EQ(allDayEdit.draft.timeZoneIdentifier, "America/Los_Angeles");
    EXPECT_EQ(allDayEdit.draft.startsAtMs, laDay(2024, 3, 12));
    EXPECT_EQ(allDayEdit.draft.endsAtMs, laDay(2024, 3, 13));
    EXPECT_EQ(allDayEdit.originalStartsAtMs, laDay(2024, 3, 8));
    EXPECT_EQ(allDayEdit.originalEndsAtMs, laDay(2024, 3, 9));

    const auto unknownZone = CalendarEventEdit::rescheduling(
        allDay, moved.startsAtMs, moved.endsAtMs, "Nowhere/Atlantis", CalendarEditScope::single,
        AttendeeNotification::none);
    EXPECT_EQ(unknownZone.draft.startsAtMs, march8thUTC + 4 * dayMs);  // read in UTC
}

}  // namespace TembraCore
