#include <gtest/gtest.h>

#include "TembraCore/People/PersonStatsService.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace person_stats_thread_test {

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t nowMs = 1'780'000'000'000;
constexpr std::int64_t baseMs = nowMs - 400 * dayMs;

class PersonStatsThreadTest : public ::testing::Test {
  protected:
    Testing::RecordingStore store;
    std::shared_ptr<PersonRepository> persons = std::make_shared<PersonRepository>(
        store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry());
    std::shared_ptr<PersonParticipationRepository> participations =
        std::make_shared<PersonParticipationRepository>(
            store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry());
    std::shared_ptr<ActionItemRepository> actionItems = std::make_shared<ActionItemRepository>(
        store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry());
    std::shared_ptr<const PersonLedgerService> ledger = std::make_shared<PersonLedgerService>(
        actionItems, persons, [] { return nowMs; },
        [] { return *GregorianCalendar::inTimeZone("UTC"); });
    PersonStatsService stats{participations, ledger, [] { return nowMs; }};
    PersonThreadService thread{participations, [] { return nowMs; }};
    int events = 0;

    // A calendar meeting of the person that was not recorded.
    std::string metAt(const std::string& personId, std::optional<std::int64_t> startMs) {
        return store.participation(personId, [&](PersonParticipation& p) {
            p.sourceEventId = "ev-" + std::to_string(++events);
            p.eventSnapshotStartMs = startMs;
            p.eventSnapshotTitle = "Calendar " + std::to_string(events);
        });
    }
    std::string recordedWith(const std::string& personId, std::int64_t startMs) {
        const auto id = store.recording([&](Transcription& t) {
            t.eventSnapshotStartMs = startMs;
            t.eventSnapshotTitle = "Recorded";
        });
        store.participation(personId, [&](PersonParticipation& p) {
            p.transcriptionId = id;
            p.eventSnapshotStartMs = startMs;
        });
        return id;
    }
};

TEST_F(PersonStatsThreadTest, CadenceTakesTheUpperMedianGapAndItsEdges) {
    struct Case {
        std::string name;
        std::vector<double> days;  // meeting days after the base
        PersonStatsService::Cadence cadence;
    };
    using C = PersonStatsService::Cadence;
    const std::vector<Case> cases = {
        {"two meetings", {0, 7}, C::occasional},
        {"one late outlier", {0, 7, 14, 60}, C::weekly},
        {"median exactly 10.5 days", {0, 10.5, 21}, C::biweekly},
        {"median just under 10.5", {0, 10.4, 20.8}, C::weekly},
        {"median exactly 45 days", {0, 45, 90}, C::occasional},
        {"upper of the two middle gaps", {0, 1, 21, 51, 91}, C::monthly},
        {"same start counts as no gap", {0, 0, 0, 100}, C::weekly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto person = store.person(c.name, "p" + std::to_string(events) + "@x.org");
        for (const auto day : c.days)
            metAt(person, baseMs + static_cast<std::int64_t>(day * dayMs));
        const auto result = stats.stats(person);
        EXPECT_EQ(result.cadence, c.cadence);
        EXPECT_EQ(result.meetingCount, static_cast<std::int64_t>(c.days.size()));
        ASSERT_TRUE(result.lastMet);
        EXPECT_EQ(result.lastMet->atMs, baseMs + static_cast<std::int64_t>(c.days.back() * dayMs));
        EXPECT_FALSE(result.lastMet->isOneOnOne);
    }
}

TEST_F(PersonStatsThreadTest, StatsCountOpenItemsAndIgnoreUndatedAndFutureMeetings) {
    const auto person = store.person("Ann", "ann@x.org");
    EXPECT_EQ(stats.stats(person), (PersonStatsService::PersonStats{
                                       0, PersonStatsService::Cadence::occasional, {}, {}}));
    metAt(person, std::nullopt);   // an undated calendar meeting is no meeting held
    metAt(person, nowMs + dayMs);  // not yet met
    metAt(person, baseMs);
    store.actionItem("", [&](ActionItem& i) {
        i.transcriptionId.reset();
        i.personId = person;
    });
    const auto result = stats.stats(person);
    EXPECT_EQ(result.meetingCount, 1);
    EXPECT_EQ(result.lastMet, (PersonStatsService::LastMet{baseMs, false}));
    EXPECT_EQ(result.openItems, (OpenItemsCount{1, 0, 1}));
    EXPECT_EQ(rawValue(PersonStatsService::Cadence::biweekly), "biweekly");
    EXPECT_EQ(cadenceFromRawValue("monthly"), PersonStatsService::Cadence::monthly);
    EXPECT_FALSE(cadenceFromRawValue("daily"));
}

TEST_F(PersonStatsThreadTest, ThreadRowsSayWhatExistsAndPageByTheHistoryCursor) {
    const auto person = store.person("Ann", "ann@x.org");
    const auto summarised = recordedWith(person, baseMs + 5 * dayMs);
    store.summary(
        summarised, "completed",
        R"({"action_items":[],"key_topics":["Budget","Hiring"],"sections":[],"summary":"s"})");
    const auto undecodable = recordedWith(person, baseMs + 4 * dayMs);
    store.summary(undecodable, "completed", R"({"summary":"no topics"})");
    const auto bare = recordedWith(person, baseMs + 3 * dayMs);
    const auto stillThere = metAt(person, baseMs + 2 * dayMs);
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO calendar_events (id, source_sub, source_event_id) VALUES ('row-1', "
            "'any', ?)",
            {"ev-" + std::to_string(events)});
    });
    const auto disconnected = metAt(person, baseMs + dayMs);

    std::vector<PersonThreadRow> rows;
    std::optional<PersonHistoryCursor> cursor;
    for (int pages = 0; pages < 10; ++pages) {
        const auto page = thread.page(person, cursor, 2);
        rows.insert(rows.end(), page.rows.begin(), page.rows.end());
        if (!page.hasMore) {
            EXPECT_FALSE(page.nextCursor);
            break;
        }
        cursor = page.nextCursor;
    }
    using S = PersonThreadRow::RowStatus;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].id, summarised);
    EXPECT_EQ(rows[0].status, S::summary);
    EXPECT_EQ(rows[0].topics, TopicHydration::loaded({"Budget", "Hiring"}));
    EXPECT_EQ(rows[0].title, "Recorded");
    EXPECT_EQ(rows[1].id, undecodable);
    EXPECT_EQ(rows[1].status, S::summary);
    EXPECT_TRUE(rows[1].topics.isPending());
    EXPECT_EQ(rows[2].id, bare);
    EXPECT_EQ(rows[2].status, S::transcript);
    EXPECT_EQ(rows[2].transcriptionId, bare);
    EXPECT_EQ(rows[3].id, stillThere);
    EXPECT_EQ(rows[3].status, S::noRecording);
    EXPECT_FALSE(rows[3].transcriptionId);
    EXPECT_EQ(rows[3].startMs, baseMs + 2 * dayMs);
    EXPECT_EQ(rows[4].id, disconnected);
    EXPECT_EQ(rows[4].status, S::sourceDisconnected);
    EXPECT_TRUE(rows[4].topics.isPending());
    for (const auto& row : rows)
        EXPECT_FALSE(row.isSelfOneOnOne);

    // Removing the calendar source disconnects the meeting that was still there.
    store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DELETE FROM calendar_events"); });
    EXPECT_EQ(thread.page(person, std::nullopt, 10).rows[3].status, S::sourceDisconnected);
    EXPECT_EQ(rawValue(S::sourceDisconnected), "sourceDisconnected");
    EXPECT_EQ(rowStatusFromRawValue("noRecording"), S::noRecording);
}

}  // namespace person_stats_thread_test
}  // namespace TembraCore
