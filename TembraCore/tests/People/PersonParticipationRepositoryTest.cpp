#include <gtest/gtest.h>

#include <set>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace person_participation_repository_test {

using Testing::RecordingStore;

constexpr std::int64_t since = 8000;

class PersonParticipationRepositoryTest : public ::testing::Test {
  protected:
    RecordingStore store;
    PersonParticipationRepository& participations = store.participations;
    std::string person = store.person("Ann", "ann@example.com");

    std::string recordingAt(std::optional<std::int64_t> startMs, const std::string& title = "") {
        return store.recording([&](Transcription& t) {
            t.eventSnapshotStartMs = startMs;
            if (!title.empty())
                t.eventSnapshotTitle = title;
        });
    }

    std::string calendarOnly(std::int64_t startMs, const std::string& sourceEventId) {
        return store.participation(person, [&](PersonParticipation& pp) {
            pp.sourceEventId = sourceEventId;
            pp.eventSnapshotStartMs = startMs;
        });
    }

    void addCalendarEvent(const std::string& sourceEventId, const std::string& sourceSub) {
        store.database.pool->write([&](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO calendar_events (id, source_sub, source_event_id) VALUES (?, "
                "?, ?)",
                {"row-" + sourceEventId + sourceSub, sourceSub, sourceEventId});
        });
    }

    // Every entry of the history, walked page by page through the cursors.
    std::vector<PersonHistoryEntry> walk(std::int64_t pageSize) {
        std::vector<PersonHistoryEntry> entries;
        std::optional<PersonHistoryCursor> cursor;
        for (int pages = 0; pages < 100; ++pages) {
            const auto page = participations.historyPage(person, since, cursor, pageSize);
            entries.insert(entries.end(), page.entries.begin(), page.entries.end());
            if (!page.hasMore)
                return entries;
            EXPECT_EQ(page.nextCursor, PersonHistoryCursor::of(page.entries.back()));
            cursor = page.nextCursor;
        }
        ADD_FAILURE() << "history did not end";
        return entries;
    }
};

TEST_F(PersonParticipationRepositoryTest, HistoryWalkedByCursorsYieldsEveryEntryOnce) {
    // Recorded, matched by recording id, source event and series; two share a start with a
    // calendar-only row, three have no start, one starts after `since`.
    std::set<std::string> expectedKeys;
    const auto dated = recordingAt(5000, "Planning");
    store.participation(person, [&](PersonParticipation& pp) { pp.transcriptionId = dated; });
    const auto sameTime = recordingAt(5000);
    store.participation(person, [&](PersonParticipation& pp) { pp.transcriptionId = sameTime; });
    for (int index = 0; index < 3; ++index) {
        const auto undated = store.recording(
            [&](Transcription& t) { t.sourceEventId = "undated-" + std::to_string(index); });
        store.participation(person, [&](PersonParticipation& pp) {
            pp.sourceEventId = "undated-" + std::to_string(index);
        });
        expectedKeys.insert(undated);
    }
    const auto series = recordingAt(2000);
    store.set("transcriptions", "ical_uid = ?", series, {"series-uid"});
    store.participation(person, [&](PersonParticipation& pp) {
        pp.icalUid = "series-uid";
        pp.eventSnapshotStartMs = 1500;
    });
    const auto later = recordingAt(9500);
    store.participation(person, [&](PersonParticipation& pp) { pp.transcriptionId = later; });
    expectedKeys.insert({dated, sameTime, series, later});

    // Calendar-only: one shares the recordings' start, one's only recording is trashed, one's is
    // a lecture; one lies after `since` and is left out.
    expectedKeys.insert(calendarOnly(5000, "cal-same-time"));
    const auto trashed = store.recording([](Transcription& t) { t.sourceEventId = "cal-trash"; });
    store.transcriptions.softDelete(trashed);
    expectedKeys.insert(calendarOnly(3000, "cal-trash"));
    store.recording([](Transcription& t) {
        t.sourceEventId = "cal-lecture";
        t.classSessionId = "class-1";
    });
    expectedKeys.insert(calendarOnly(4000, "cal-lecture"));
    calendarOnly(since + 1, "cal-future");

    const auto whole = participations.historyPage(person, since, std::nullopt, 1000);
    EXPECT_FALSE(whole.hasMore);
    EXPECT_EQ(whole.nextCursor, std::nullopt);
    ASSERT_EQ(whole.entries.size(), expectedKeys.size());
    for (std::size_t index = 1; index < whole.entries.size(); ++index) {
        const auto previous = PersonHistoryCursor::of(whole.entries[index - 1]);
        EXPECT_GT(previous, PersonHistoryCursor::of(whole.entries[index])) << index;
    }
    EXPECT_EQ(whole.entries.back().startMs, std::nullopt);
    EXPECT_EQ(participations.meetingCount(person, since),
              static_cast<std::int64_t>(expectedKeys.size()));

    for (const std::int64_t pageSize : {1, 2, 3, 4}) {
        const auto entries = walk(pageSize);
        EXPECT_EQ(entries, whole.entries) << "page size " << pageSize;
    }

    const auto empty = participations.historyPage(person, since, std::nullopt, 0);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_TRUE(empty.hasMore);
    EXPECT_EQ(empty.nextCursor, std::nullopt);
    EXPECT_FALSE(participations.historyPage("nobody", since, std::nullopt, 0).hasMore);
}

TEST_F(PersonParticipationRepositoryTest, HistoryEntriesCarrySummarySegmentsAndEventPresence) {
    const auto recorded = recordingAt(1000, "Standup");
    store.set("transcriptions", "source_event_id = ?", recorded, {"ev-recorded"});
    calendarOnly(1000, "ev-recorded");
    store.summary(recorded, "completed", R"({"summary":"old"})");
    const auto newest = store.summary(recorded, "completed", R"({"summary":"new"})");
    store.set("summaries", "updated_at = updated_at + 1000", newest);
    store.summary(recorded, "pending", R"({"summary":"draft"})");
    store.segment(recorded, "hello");

    const auto removed = calendarOnly(500, "ev-removed");
    const auto elsewhere = store.participation(person, [](PersonParticipation& pp) {
        pp.sourceEventId = "ev-other-source";
        pp.sourceSub = "source-a";
        pp.eventSnapshotStartMs = 400;
    });
    addCalendarEvent("ev-other-source", "source-b");
    const auto present = calendarOnly(300, "ev-present");
    addCalendarEvent("ev-present", "any");

    const auto page = participations.historyPage(person, since, std::nullopt, 10);
    ASSERT_EQ(page.entries.size(), 4u);
    const PersonHistoryEntry expectedRecorded{std::nullopt,           recorded, "Standup", 1000,
                                              R"({"summary":"new"})", true,     true};
    EXPECT_EQ(page.entries[0], expectedRecorded);
    EXPECT_EQ(page.entries[1].participationId, removed);
    EXPECT_FALSE(page.entries[1].liveEventResolves);
    EXPECT_EQ(page.entries[2].participationId, elsewhere);
    EXPECT_FALSE(page.entries[2].liveEventResolves);
    EXPECT_EQ(page.entries[3].participationId, present);
    EXPECT_TRUE(page.entries[3].liveEventResolves);
    EXPECT_FALSE(page.entries[3].hasSegments);
}

TEST_F(PersonParticipationRepositoryTest, MetBeforeLeavesOutOnlyTheGivenEvent) {
    const auto merged = store.person("Old", "old@example.com");
    store.set("persons", "merged_into_person_id = ?", merged, {person});
    store.participation(merged, [](PersonParticipation& pp) {
        pp.sourceEventId = "ev-1";
        pp.eventSnapshotStartMs = 1000;
    });
    EXPECT_TRUE(participations.metBefore({"old@example.com"}, 2000, std::nullopt));
    EXPECT_FALSE(participations.metBefore({"old@example.com"}, 1000, std::nullopt));
    EXPECT_FALSE(participations.metBefore({"old@example.com"}, 2000, "ev-1"));
    EXPECT_TRUE(participations.metBefore({"old@example.com"}, 2000, "ev-2"));
    EXPECT_FALSE(participations.metBefore({}, 2000, std::nullopt));

    store.participation(person, [](PersonParticipation& pp) { pp.eventSnapshotStartMs = 100; });
    std::vector<std::string> many(1200, "stranger@example.com");
    many.push_back("ann@example.com");
    EXPECT_TRUE(participations.metBefore(many, 2000, "ev-1"));
}

TEST_F(PersonParticipationRepositoryTest, LinkableMeetingsAndMoments) {
    const auto untitled = recordingAt(std::nullopt);
    store.participation(person, [&](PersonParticipation& pp) {
        pp.transcriptionId = untitled;
        pp.eventSnapshotStartMs = 700;
        pp.eventSnapshotTitle = "Kickoff";
    });
    const auto titled = recordingAt(3000, "Review");
    store.participation(person, [&](PersonParticipation& pp) {
        pp.transcriptionId = titled;
        pp.eventSnapshotStartMs = 3000;
        pp.eventSnapshotTitle = "Review";
    });
    const auto lecture = store.recording([](Transcription& t) { t.classSessionId = "class"; });
    store.participation(person, [&](PersonParticipation& pp) { pp.transcriptionId = lecture; });

    const auto meetings =
        Async::blockOn([&] { return participations.linkableMeetings(person, 10); });
    const std::vector<LinkableMeeting> expected{{titled, "Review", 3000},
                                                {untitled, "Untitled meeting", std::nullopt}};
    EXPECT_EQ(meetings, expected);
    EXPECT_TRUE(
        Async::blockOn([&] { return participations.linkableMeetings("nobody", 10); }).empty());

    const auto last = Async::blockOn([&] { return participations.lastMetMoments(2000); });
    EXPECT_EQ(last.at(person), (PersonMeetingMoment{700, "Kickoff", untitled}));
    const auto next = Async::blockOn([&] { return participations.nextMoment(person, 701); });
    EXPECT_EQ(next, (PersonMeetingMoment{3000, "Review", titled}));
}

TEST_F(PersonParticipationRepositoryTest, ExistingParticipationKeysBySeriesThenEvent) {
    const auto bySeries = store.participation(person, [](PersonParticipation& pp) {
        pp.icalUid = "uid";
        pp.sourceEventId = "ev";
    });
    const auto byEvent =
        store.participation(person, [](PersonParticipation& pp) { pp.sourceEventId = "ev"; });
    EXPECT_EQ(participations.existingParticipation(person, "uid", std::nullopt)->id, bySeries);
    EXPECT_EQ(participations.existingParticipation(person, "", "ev")->id, byEvent);
    EXPECT_EQ(participations.existingParticipation(person, std::nullopt, ""), std::nullopt);
    EXPECT_EQ(participations.existingParticipation("other", "uid", "ev"), std::nullopt);
}

}  // namespace person_participation_repository_test
}  // namespace TembraCore
