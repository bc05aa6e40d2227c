#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/People/StandaloneSelfParticipationReconciler.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace standalone_self_reconciler_test {

class StandaloneSelfParticipationReconcilerTest : public ::testing::Test {
  protected:
    Testing::PeopleStore store;
    Testing::LogCapture logs;
    StandaloneSelfParticipationReconciler reconciler{
        std::make_shared<TranscriptionRepository>(store.database.pool, Testing::testIdentity(),
                                                  store.policy, store.database.telemetry()),
        store.participations, store.recorder(SelfIdentity{"user-sub", "Me", "me@example.com"})};

    // Runs the sweep on the main actor, driven by the plain loop.
    std::int64_t reconcile() {
        auto handle =
            Async::spawn(Async::MainActor::executor(), [this] { return reconciler.reconcile(); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        return handle.get();
    }
    std::int64_t versions() {
        return store.database.count(
            "SELECT (SELECT COALESCE(SUM(version), 0) FROM persons) + "
            "(SELECT COALESCE(SUM(version), 0) FROM person_participations)");
    }
};

TEST_F(StandaloneSelfParticipationReconcilerTest, NothingToSweepReturnsZeroAndLogsNothing) {
    store.recording([](Transcription& t) { t.sourceEventId = "ev-1"; });
    EXPECT_EQ(reconcile(), 0);
    EXPECT_EQ(logs.text().find("standalone self-participation"), std::string::npos);
    EXPECT_EQ(versions(), 0);
}

TEST_F(StandaloneSelfParticipationReconcilerTest, RecordsSelfOnSoloRecordingsOnceOnly) {
    const auto titled = store.recording([](Transcription& t) {
        t.eventSnapshotTitle = "Design sync";
        t.startedAtMs = 1'000;
    });
    const auto untitled = store.recording([](Transcription& t) { t.startedAtMs = 2'000; });
    const auto covered = store.recording([](Transcription& t) { t.startedAtMs = 3'000; });
    const auto imported = store.recording([](Transcription& t) { t.origin = "imported"; });
    const auto ofEvent = store.recording([](Transcription& t) { t.sourceEventId = "ev-1"; });
    const auto me = store.person("me@example.com");
    store.participation(me.id, [&](PersonParticipation& p) {
        p.transcriptionId = covered;
        p.isSelf = true;
    });

    EXPECT_EQ(reconcile(), 2);
    EXPECT_NE(logs.text().find("standalone self-participation backfill: recorded self on 2 solo "
                               "recording(s)"),
              std::string::npos);
    for (const auto& id : {titled, untitled, covered})
        EXPECT_TRUE(store.participations->hasSelfParticipation(id)) << id;
    for (const auto& id : {imported, ofEvent})
        EXPECT_FALSE(store.participations->hasSelfParticipation(id)) << id;
    const auto titleOf = [&](const std::string& id) {
        return store.database.rows(
            "SELECT event_snapshot_title FROM person_participations WHERE transcription_id = ?",
            {id});
    };
    ASSERT_EQ(titleOf(titled).size(), 1u);
    EXPECT_EQ(titleOf(titled)[0].text("event_snapshot_title"), "Design sync");
    ASSERT_EQ(titleOf(untitled).size(), 1u);
    EXPECT_EQ(titleOf(untitled)[0].text("event_snapshot_title"), "Quick recording");

    const auto written = versions();
    EXPECT_EQ(reconcile(), 0);
    EXPECT_EQ(versions(), written);
}

TEST_F(StandaloneSelfParticipationReconcilerTest, AFailedCheckIsLoggedAndTheSweepGoesOn) {
    store.recording([](Transcription& t) { t.startedAtMs = 1'000; });
    store.recording([](Transcription& t) { t.startedAtMs = 2'000; });
    // Without the participations table every check fails, but the list of recordings still reads.
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute("ALTER TABLE person_participations RENAME TO person_participations_gone");
    });

    EXPECT_EQ(reconcile(), 0);
    const auto text = logs.text();
    const std::string failed =
        "standalone self-participation backfill failed for one row — "
        "skipping (continuing the sweep)";
    const auto first = text.find(failed);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(failed, first + failed.size()), std::string::npos);
    EXPECT_NE(text.find("recorded self on 0 solo recording(s)"), std::string::npos);
}

}  // namespace standalone_self_reconciler_test
}  // namespace TembraCore
