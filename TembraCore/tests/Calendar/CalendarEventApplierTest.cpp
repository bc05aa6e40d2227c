#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarEventApplier.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/tests/Calendar/CalendarSyncTestSupport.h"

namespace calendar_event_applier_test {

using namespace TembraCore;
using namespace TembraCore::CalendarSyncTesting;

const std::string source = "google-sub-1";

CalendarListResult snapshot(std::vector<RemoteCalendarEvent> events, std::int64_t fromMs,
                            std::int64_t toMs) {
    auto result = changes(std::move(events));
    result.isFullWindowSnapshot = true;
    result.windowFromMs = fromMs;
    result.windowToMs = toMs;
    return result;
}

}  // namespace calendar_event_applier_test

class CalendarEventApplierTest : public ::testing::Test {
  protected:
    TembraCore::CalendarSyncTesting::SourceAndMirror stores;
    TembraCore::CalendarEventApplier applier{calendar_event_applier_test::source,
                                             stores.sourceEvents, stores.mirrorEvents};

    std::int64_t rowsIn(const TembraCore::Testing::MigratedDatabase& database) const {
        return database.count("SELECT COUNT(*) FROM calendar_events WHERE source_sub = ?",
                              {calendar_event_applier_test::source});
    }
};

TEST(CalendarEventApplierRow, MapsEveryFieldWithStableJSON) {
    using namespace calendar_event_applier_test;
    auto event = remoteEvent("evt-1", 1'000'000, "Planning");
    event.icalUID = "uid-1@example.com";
    event.timezone = "Europe/Berlin";
    event.location = "Room 4";
    event.descriptionRaw = "<b>Agenda</b>";
    event.organizerEmail = "ada@example.com";
    event.conferenceJoinURL = "https://meet.example.com/abc";
    event.htmlLink = "https://calendar.example.com/e/1";
    event.recurrence = {"RRULE:FREQ=WEEKLY;BYDAY=TH"};
    event.reminders = {{"popup", 10}};
    RemoteAttendee zed;
    zed.email = "zed@example.com";
    RemoteAttendee ada;
    ada.email = "ada@example.com";
    ada.displayName = "Ada";
    ada.isOrganizer = true;
    RemoteAttendee nameless;
    nameless.displayName = "Room";
    nameless.isResource = true;
    event.attendees = {zed, ada, nameless};

    const auto row = CalendarEventApplier::row(source, event);
    EXPECT_EQ(row.id, "");
    EXPECT_EQ(row.sourceSub, source);
    EXPECT_EQ(row.sourceEventId, "evt-1");
    EXPECT_EQ(row.icalUid, "uid-1@example.com");
    EXPECT_EQ(row.title, "Planning");
    EXPECT_EQ(row.startsAtMs, 1'000'000);
    EXPECT_EQ(row.endsAtMs, 1'000'000 + hourMs);
    EXPECT_EQ(row.timezone, "Europe/Berlin");
    EXPECT_FALSE(row.isAllDay);
    EXPECT_FALSE(row.isVirtual);
    EXPECT_EQ(row.location, "Room 4");
    EXPECT_EQ(row.description, "<b>Agenda</b>");
    EXPECT_EQ(row.organizerEmail, "ada@example.com");
    EXPECT_EQ(row.conferenceJoinUrl, "https://meet.example.com/abc");
    EXPECT_EQ(row.htmlLink, "https://calendar.example.com/e/1");
    EXPECT_EQ(row.etag, "\"1\"");
    // A missing address sorts as empty text, so the room comes first.
    EXPECT_EQ(
        row.attendeesJson,
        R"([{"displayName":"Room","isOptional":false,"isOrganizer":false,"isResource":true,)"
        R"("isSelf":false},{"displayName":"Ada","email":"ada@example.com","isOptional":false,)"
        R"("isOrganizer":true,"isResource":false,"isSelf":false},{"email":"zed@example.com",)"
        R"("isOptional":false,"isOrganizer":false,"isResource":false,"isSelf":false}])");
    EXPECT_EQ(row.recurrenceJson, R"(["RRULE:FREQ=WEEKLY;BYDAY=TH"])");
    EXPECT_EQ(row.recurrenceLabel, "Weekly on Thu");
    EXPECT_EQ(row.remindersJson,
              R"({"overrides":[{"method":"popup","minutes":10}],"useDefault":false})");
    EXPECT_EQ(row.cancellationState, std::nullopt);
    EXPECT_EQ(row.createdAtMs, std::nullopt);

    // Nothing to store gives absent texts, and attendee order does not matter.
    const auto bare = CalendarEventApplier::row(source, remoteEvent("evt-2", 0));
    EXPECT_EQ(bare.attendeesJson, std::nullopt);
    EXPECT_EQ(bare.recurrenceJson, std::nullopt);
    EXPECT_EQ(bare.recurrenceLabel, std::nullopt);
    EXPECT_EQ(bare.remindersJson, std::nullopt);
    auto reversed = event;
    reversed.attendees = {nameless, ada, zed};
    EXPECT_EQ(CalendarEventApplier::row(source, reversed).attendeesJson, row.attendeesJson);
}

TEST_F(CalendarEventApplierTest, WritesNewEventsToBothStoresAndSkipsUnchangedOnes) {
    using namespace calendar_event_applier_test;
    const auto result = changes({remoteEvent("a", 1000), remoteEvent("b", 2000)}, "t1");
    EXPECT_EQ(applier.apply(result, true), (CalendarEventApplier::Outcome{0, 2, 0}));
    EXPECT_EQ(rowsIn(stores.cache), 2);
    EXPECT_EQ(rowsIn(stores.account), 2);
    const auto stored = stores.sourceEvents->event(source, "a");
    ASSERT_TRUE(stored);

    // The same content again, or only a new etag, writes nothing and keeps the write time.
    auto retagged = result;
    retagged.events[0].etag = "\"2\"";
    EXPECT_EQ(applier.apply(result, true), (CalendarEventApplier::Outcome{0, 0, 0}));
    EXPECT_EQ(applier.apply(retagged, true), (CalendarEventApplier::Outcome{0, 0, 0}));
    EXPECT_EQ(stores.sourceEvents->event(source, "a"), stored);

    // A changed event is rewritten in both, under the id it already had.
    auto renamed = result;
    renamed.events[1].title = "Retro";
    const auto mirrorBefore = stores.mirrorEvents->event(source, "b");
    EXPECT_EQ(applier.apply(renamed, true), (CalendarEventApplier::Outcome{0, 1, 0}));
    EXPECT_EQ(stores.sourceEvents->event(source, "b")->title, "Retro");
    const auto mirrorAfter = stores.mirrorEvents->event(source, "b");
    EXPECT_EQ(mirrorAfter->title, "Retro");
    EXPECT_EQ(mirrorAfter->id, mirrorBefore->id);
    EXPECT_EQ(mirrorAfter->createdAtMs, mirrorBefore->createdAtMs);
}

TEST_F(CalendarEventApplierTest, AMirrorThatMissedAWriteIsRepairedByTheNextApply) {
    using namespace calendar_event_applier_test;
    const auto result = changes({remoteEvent("a", 1000), remoteEvent("b", 2000)});
    applier.apply(result, true);
    stores.mirrorEvents->deleteEvent(source, "b");
    auto changed = stores.mirrorEvents->event(source, "a");
    changed->title = "stale";
    stores.mirrorEvents->upsertEvent(*changed);

    // The cache has nothing to write, the mirror two rows: the larger count is reported.
    EXPECT_EQ(applier.apply(result, true), (CalendarEventApplier::Outcome{0, 2, 0}));
    EXPECT_EQ(stores.mirrorEvents->event(source, "a")->title, "Standup");
    EXPECT_TRUE(stores.mirrorEvents->event(source, "b"));
}

TEST_F(CalendarEventApplierTest, CancelledEventsLeaveBothStoresCountedByTheCache) {
    using namespace calendar_event_applier_test;
    applier.apply(changes({remoteEvent("a", 1000), remoteEvent("b", 2000)}), true);
    stores.sourceEvents->deleteEvent(source, "b");  // the cache lost it; the mirror still has it

    const auto outcome = applier.apply(
        changes({cancelledEvent("a"), cancelledEvent("b"), cancelledEvent("zz")}), true);
    EXPECT_EQ(outcome, (CalendarEventApplier::Outcome{1, 0, 0}));
    EXPECT_EQ(rowsIn(stores.cache), 0);
    EXPECT_EQ(rowsIn(stores.account), 0);
}

TEST_F(CalendarEventApplierTest, ManyCancellationsAreDeletedInBoundedStatements) {
    using namespace calendar_event_applier_test;
    std::vector<RemoteCalendarEvent> events;
    std::vector<RemoteCalendarEvent> cancellations;
    for (int index = 0; index < 1'200; ++index) {
        events.push_back(remoteEvent("e" + std::to_string(index), index * hourMs));
        cancellations.push_back(cancelledEvent("e" + std::to_string(index)));
    }
    applier.apply(changes(events), true);
    EXPECT_EQ(applier.apply(changes(cancellations), true).purgedCancelled, 1'200);
    EXPECT_EQ(rowsIn(stores.account), 0);
}

TEST_F(CalendarEventApplierTest, AFullSnapshotPurgesOnlyItsWindowAndKeepsItsCancelledRows) {
    using namespace calendar_event_applier_test;
    applier.apply(changes({remoteEvent("before", 500), remoteEvent("kept", 1000),
                           remoteEvent("stale", 1500), remoteEvent("edge", 2000)}),
                  true);
    CalendarEvent undated("", "no start");
    undated.sourceSub = source;
    undated.sourceEventId = "undated";
    stores.sourceEvents->upsertEvent(undated);
    stores.mirrorEvents->upsertEvent(undated);

    auto cancelledKept = cancelledEvent("kept");
    cancelledKept.startsAt = 1000;
    const auto outcome = applier.apply(snapshot({cancelledKept}, 1000, 2000), true);
    // "stale" goes; "before", "edge" (the end is exclusive) and the undated row stay.
    EXPECT_EQ(outcome, (CalendarEventApplier::Outcome{0, 1, 1}));
    EXPECT_FALSE(stores.sourceEvents->event(source, "stale"));
    EXPECT_FALSE(stores.mirrorEvents->event(source, "stale"));
    EXPECT_EQ(stores.mirrorEvents->event(source, "kept")->cancellationState, "cancelled");
    EXPECT_EQ(rowsIn(stores.cache), 4);
    EXPECT_EQ(rowsIn(stores.account), 4);

    // An empty snapshot empties the window with no list of kept ids.
    EXPECT_EQ(applier.apply(snapshot({}, 0, 1500), true).purgedSnapshot, 2);
    EXPECT_EQ(rowsIn(stores.cache), 2);
}

TEST_F(CalendarEventApplierTest, NothingIsPurgedWithoutTheFlagOrAWholeWindow) {
    using namespace calendar_event_applier_test;
    applier.apply(changes({remoteEvent("a", 1000)}), true);
    auto withoutEnd = snapshot({}, 0, 5000);
    withoutEnd.windowToMs.reset();
    auto notWhole = snapshot({}, 0, 5000);
    notWhole.isFullWindowSnapshot = false;
    for (const auto& [result, reconcile] : std::vector<std::pair<CalendarListResult, bool>>{
             {snapshot({}, 0, 5000), false}, {withoutEnd, true}, {notWhole, true}}) {
        EXPECT_EQ(applier.apply(result, reconcile), (CalendarEventApplier::Outcome{0, 0, 0}));
        EXPECT_EQ(rowsIn(stores.account), 1);
    }
}

TEST_F(CalendarEventApplierTest, AnEventWithoutAnIdIsNotStoredAndDoesNotStopThePass) {
    using namespace calendar_event_applier_test;
    const auto result = changes({remoteEvent("", 1000), remoteEvent("a", 2000)});
    EXPECT_EQ(applier.apply(result, true).changedReconcile, 1);
    EXPECT_EQ(applier.apply(result, true).changedReconcile, 0);
    EXPECT_EQ(rowsIn(stores.account), 1);
}

TEST_F(CalendarEventApplierTest, AFailedMirrorWriteIsThrownAfterTheCacheCommitted) {
    using namespace calendar_event_applier_test;
    stores.account.execute("DROP TABLE calendar_events");
    EXPECT_THROW(applier.apply(changes({remoteEvent("a", 1000)}), true), TembraDatabaseError);
    EXPECT_EQ(rowsIn(stores.cache), 1);
}
