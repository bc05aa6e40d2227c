#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TembraCore/Queries/MeetingListQuery.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace {

// Meetings linked to people through all three legs, with lectures, trashed recordings and
// summaries in every state around them.
class MeetingListQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        budget = store.recording([](Transcription& value) {
            value.eventSnapshotTitle = "Budget review";
            value.eventSnapshotStartMs = 3000;
            value.endedAtMs = 3600;
            value.durationSeconds = 600;
            value.sourceSub = "source-a";
            value.sourceEventId = "event-1";
            value.icalUid = "series-1";
            value.state = "recording";
        });
        store.segment(budget, "alpha roadmap discussion");
        store.summary(budget, "completed",
                      SummaryBodyCodec::encode({"quarterly forecast", {}, {}, {}}));
        store.summary(budget, "pending");
        untitled = store.recording([](Transcription& value) { value.eventSnapshotStartMs = 2000; });
        store.summaries.softDelete(store.summary(untitled, "completed"));
        store.summary(untitled, "failed");
        empty = store.recording([](Transcription& value) {
            value.eventSnapshotTitle = "";
            value.state = "cancelled";
        });
        percent = store.recording([](Transcription& value) {
            value.eventSnapshotTitle = "100% done";
            value.eventSnapshotStartMs = 1000;
        });
        thousand = store.recording([](Transcription& value) {
            value.eventSnapshotTitle = "1000 days";
            value.eventSnapshotStartMs = 1000;
        });
        store.set("transcriptions", "created_at = created_at + 1", thousand);
        occurrence = store.recording([](Transcription& value) {
            value.eventSnapshotTitle = "Weekly";
            value.eventSnapshotStartMs = 500;
            value.sourceEventId = "event-2";
            value.icalUid = "series-1";
        });
        const auto lecture = store.recording([](Transcription& value) {
            value.eventSnapshotTitle = "Budget lecture";
            value.classSessionId = "session-1";
        });
        store.segment(lecture, "alpha lecture");
        const auto trashed = store.recording(
            [](Transcription& value) { value.eventSnapshotTitle = "Budget trashed"; });
        store.segment(trashed, "alpha trashed");
        store.transcriptions.softDelete(trashed);

        ana = store.person("Ana", "ana@example.com");
        bo = store.person("Bo 50%", "bo@example.com");
        self = store.person("Me Myself", "me@example.com");
        merged = store.person("Merged Ana", "merged@example.com");
        store.set("persons", "merged_into_person_id = ?", merged, {ana});
        // Ana by the recording id and by its calendar event: one attendee, one meeting.
        store.participation(ana, [&](auto& value) { value.transcriptionId = budget; });
        store.participation(ana, [&](auto& value) { value.sourceEventId = "event-1"; });
        // Bo through the series only, recorded for another occurrence.
        store.participation(bo, [&](auto& value) { value.icalUid = "series-1"; });
        store.participation(self, [&](auto& value) {
            value.sourceEventId = "event-1";
            value.isSelf = true;
            value.isOrganizer = true;
        });
        store.participation(merged, [&](auto& value) { value.transcriptionId = budget; });
        const auto gone =
            store.participation(ana, [&](auto& value) { value.transcriptionId = percent; });
        store.participations.softDelete(gone);
    }

    static std::vector<std::string> ids(const std::vector<MeetingListRow>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows)
            result.push_back(row.id);
        return result;
    }

    // The two meetings with equal starts list newest-created first.
    std::vector<std::string> everyMeeting() const {
        return {budget, untitled, thousand, percent, occurrence, empty};
    }

    Testing::RecordingStore store;
    MeetingListQuery query{store.transcriptions, store.summaries, store.segments};
    std::string budget, untitled, empty, percent, thousand, occurrence;
    std::string ana, bo, self, merged;
};

TEST_F(MeetingListQueryTest, ListsLiveMeetingsNewestFirstWithAttendeesAndSummaryState) {
    const auto rows = query.allMeetings();
    ASSERT_EQ(ids(rows), everyMeeting());
    // Ana once over two legs, Bo through the series, the user and the merged person too.
    EXPECT_EQ(rows[0], (MeetingListRow{budget, "Budget review", 3000, 3600, 4, 600, true, true,
                                       "recording", "source-a", "event-1"}));
    EXPECT_EQ(rows[1].title, "Untitled meeting");
    EXPECT_FALSE(rows[1].hasSummary);
    EXPECT_FALSE(rows[1].hasPendingSummary);
    EXPECT_EQ(rows[1].attendeeCount, 0);
    EXPECT_EQ(rows.back().title, "");
    EXPECT_EQ(rows.back().state, "cancelled");
    EXPECT_EQ(rows.back().startMs, std::nullopt);
    EXPECT_EQ(rows[4].attendeeCount, 1);
}

TEST_F(MeetingListQueryTest, SelectionsAndSearchFindTheirMeetings) {
    EXPECT_EQ(ids(query.meetingsOrganizedBySelf()), std::vector<std::string>{budget});
    EXPECT_EQ(ids(query.meetings(ana)), std::vector<std::string>{budget});
    EXPECT_EQ(ids(query.meetings(bo)), (std::vector<std::string>{budget, occurrence}));
    EXPECT_TRUE(query.meetings("nobody").empty());

    const std::vector<std::pair<std::string, std::vector<std::string>>> searches = {
        {"   \n", everyMeeting()},
        {"budget", {budget}},
        {"ALPHA", {budget}},
        {"forecast", {budget}},
        {"ana", {budget}},
        {"example.com", {budget, occurrence}},
        {"myself", {}},
        // Typed wildcards are literal in the title and in names alike.
        {"100%", {percent}},
        {"50%", {budget, occurrence}},
        {"1_0", {}},
        {"weekly", {occurrence}},
    };
    for (const auto& [text, expected] : searches)
        EXPECT_EQ(ids(query.search(text)), expected) << "search: " << text;
}

// SQLite refuses LIKE patterns past 50,000 bytes; a pasted page must still search.
TEST_F(MeetingListQueryTest, AVeryLongSearchTextSearchesWithItsBeginning) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> searches = {
        {"budget" + std::string(50000, ' ') + "nothing else", {budget}},
        {std::string(50000, '\n') + "100% done", {percent}},
        {std::string(50000, '%'), {}},
        {"weekly " + std::string(25000, 'x') + "\u00E9\u00E9", {}},
        {[] {
             std::string text;
             for (int i = 0; i < 20000; ++i)
                 text += "\u00E9\u6F22";
             return text;
         }(),
         {}},
    };
    for (const auto& [text, expected] : searches)
        EXPECT_EQ(ids(query.search(text)), expected) << "search of " << text.size() << " bytes";
}

TEST_F(MeetingListQueryTest, CountsMeetingsPerPersonOverEveryLeg) {
    EXPECT_TRUE(query.meetingCounts({}).empty());
    const std::map<std::string, std::int64_t> expected{{ana, 1}, {bo, 2}, {self, 1}};
    EXPECT_EQ(query.meetingCounts({ana, bo, self, "nobody"}), expected);
}

TEST_F(MeetingListQueryTest, AttendeesComeThroughTheLegsGiven) {
    auto people = [](std::vector<MeetingAttendeeRow> rows) {
        std::map<std::string, std::string> byId;
        for (const auto& row : rows)
            byId[row.personId] = row.displayLabel();
        return byId;
    };
    EXPECT_EQ(
        people(query.attendees(budget, std::string("event-1"), std::string("series-1"))),
        (std::map<std::string, std::string>{{ana, "Ana"}, {bo, "Bo 50%"}, {self, "Me Myself"}}));
    EXPECT_EQ(people(query.attendees(budget, std::nullopt, std::nullopt)),
              (std::map<std::string, std::string>{{ana, "Ana"}}));
}

TEST_F(MeetingListQueryTest, SourceIsDisconnectedWhenTheMirrorLacksTheEvent) {
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute("INSERT INTO calendar_events (id, source_event_id) VALUES ('c1', 'event-1')");
    });
    EXPECT_FALSE(query.isSourceDisconnected(std::nullopt));
    EXPECT_FALSE(query.isSourceDisconnected(std::string()));
    EXPECT_FALSE(query.isSourceDisconnected(std::string("event-1")));
    EXPECT_TRUE(query.isSourceDisconnected(std::string("event-2")));
}

TEST(MeetingAttendeeRowTest, DisplayLabelFallsBackToTheMailbox) {
    const std::vector<std::pair<MeetingAttendeeRow, std::string>> cases = {
        {{"p", "Ana", "ana@x.org"}, "Ana"}, {{"p", " ", "ana@x.org"}, " "},
        {{"p", "", "ana@x.org"}, "ana"},    {{"p", std::nullopt, "@@bo@x.org"}, "bo"},
        {{"p", std::nullopt, "@"}, ""},     {{"p", std::nullopt, std::nullopt}, ""},
    };
    for (const auto& [row, label] : cases)
        EXPECT_EQ(row.displayLabel(), label);
}

TEST(MeetingListCapTest, KeepsTheNewestThousandMeetings) {
    Testing::RecordingStore store;
    // 1001 started meetings and one without a start: the unstarted one and the oldest drop.
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
            "INSERT INTO transcriptions (id, user_sub, origin_device_id, created_at, updated_at, "
            "version, schema_version, role, event_snapshot_start_ms) "
            "SELECT printf('m%04d', i), 'u', 'd', i, i, 1, 1, 'owner', i FROM n");
        db.execute(
            "INSERT INTO transcriptions (id, user_sub, origin_device_id, created_at, updated_at, "
            "version, schema_version, role) VALUES ('unstarted', 'u', 'd', 5000, 5000, 1, 1, "
            "'owner')");
    });
    const MeetingListQuery query{store.transcriptions, store.summaries, store.segments};
    const auto rows = query.allMeetings();
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front().id, "m1001");
    EXPECT_EQ(rows.back().id, "m0002");
}

}  // namespace
}  // namespace TembraCore
