#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/LocalCalendarWriter.h"
#include "TembraCore/tests/Support/InMemoryLocalCalendarStore.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace local_calendar_writer_test {

using Store = Testing::InMemoryLocalCalendarStore;
using WriteKind = LocalCalendarWriteError::Kind;

constexpr std::int64_t startMs = 1'772'366'400'000;

CalendarEventDraft draftAt(std::int64_t start) {
    CalendarEventDraft draft;
    draft.title = "Standup";
    draft.startsAtMs = start;
    draft.endsAtMs = start + 900'000;
    draft.timeZoneIdentifier = "Europe/Berlin";
    return draft;
}

struct Rig {
    std::shared_ptr<Store> store = std::make_shared<Store>();
    LocalCalendarWriter writer{store, "CAL-1"};

    Rig() {
        store->addSource("CAL-1", "Home", true);
        store->putEvent("ev1", {"CAL-1", draftAt(startMs), {15, 60}});
    }

    std::vector<std::int64_t> alarms() const { return store->event("ev1")->alarmMinutes; }
};

template <class Make>
std::optional<WriteKind> failure(Make make) {
    try {
        Async::blockOn(std::move(make));
    } catch (const LocalCalendarWriteError& error) {
        return error.kind();
    }
    return std::nullopt;
}

}  // namespace local_calendar_writer_test

TEST(LocalCalendarWriter, ReminderChoicesReachTheStoreAsAlarmMinutes) {
    using namespace local_calendar_writer_test;
    struct Case {
        ReminderDraft reminders;
        std::vector<std::int64_t> alarms;
    };
    const std::vector<Case> cases = {
        {ReminderDraft::unspecified(), {15, 60}},
        {ReminderDraft::useDefault(), {}},
        {ReminderDraft::overridesOf({10, 10, 50'000, 30}), {10, 30}},
        {ReminderDraft::overridesOf({}), {}},
    };
    for (const auto& c : cases) {
        Rig rig;
        Async::blockOn([&] { return rig.writer.updateReminders({"ev1", startMs, c.reminders}); });
        EXPECT_EQ(rig.alarms(), c.alarms) << static_cast<int>(c.reminders.kind);
    }

    Rig rig;
    EXPECT_EQ(failure([&] {
                  return rig.writer.updateReminders(
                      {"ev1", startMs + 1, ReminderDraft::overridesOf({5})});
              }),
              WriteKind::saveFailed);
}

TEST(LocalCalendarWriter, CreateUpdateAndDeleteGoToTheWritersSource) {
    using namespace local_calendar_writer_test;
    Testing::LogCapture log;
    Rig rig;
    const std::string created = Async::blockOn([&] { return rig.writer.create(draftAt(startMs)); });
    ASSERT_TRUE(rig.store->event(created));
    EXPECT_EQ(rig.store->event(created)->sourceIdentifier, "CAL-1");

    // The local store mails nobody, so the notification choice changes nothing.
    CalendarEventEdit edit{"ev1",
                           startMs,
                           startMs + 900'000,
                           draftAt(startMs + 3'600'000),
                           CalendarEditScope::allEvents,
                           AttendeeNotification::all};
    Async::blockOn([&] { return rig.writer.update(edit); });
    edit.draft.startsAtMs = startMs + 7'200'000;
    edit.originalStartsAtMs = startMs + 3'600'000;
    edit.notify = AttendeeNotification::none;
    Async::blockOn([&] { return rig.writer.update(edit); });
    const auto updates = rig.store->updates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].scope, CalendarEditScope::allEvents);
    EXPECT_EQ(updates[0].sourceIdentifier, "CAL-1");
    EXPECT_EQ(rig.store->event("ev1")->draft.startsAtMs, startMs + 7'200'000);

    Async::blockOn([&] { return rig.writer.deleteEvent("ev1"); });
    EXPECT_FALSE(rig.store->event("ev1"));
    Async::blockOn([&] { return rig.writer.deleteEvent("never-there"); });

    const std::string text = log.text();
    std::size_t lines = 0;
    for (auto at = text.find("calendar write: created event (apple)"); at != std::string::npos;
         at = text.find("calendar write: created event (apple)", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
}

TEST(LocalCalendarWriter, StoreRefusalsPassThroughUnchangedAndUnlogged) {
    using namespace local_calendar_writer_test;
    Testing::LogCapture log;
    Rig readOnly;
    readOnly.store->addSource("CAL-1", "Home", false);
    EXPECT_EQ(failure([&] { return readOnly.writer.create(draftAt(startMs)); }),
              WriteKind::noWritableCalendar);

    Rig denied;
    denied.store->setAuthorization(LocalCalendarAuthorization::writeOnly);
    EXPECT_EQ(failure([&] { return denied.writer.create(draftAt(startMs)); }),
              WriteKind::writeUnauthorized);
    EXPECT_EQ(failure([&] { return denied.writer.deleteEvent("never-there"); }),
              WriteKind::writeUnauthorized);
    EXPECT_EQ(
        failure([&] {
            return denied.writer.updateReminders({"ev1", startMs, ReminderDraft::useDefault()});
        }),
        WriteKind::writeUnauthorized);
    EXPECT_EQ(denied.alarms(), (std::vector<std::int64_t>{15, 60}));
    EXPECT_EQ(log.text().find("calendar write"), std::string::npos);
}

}  // namespace TembraCore
