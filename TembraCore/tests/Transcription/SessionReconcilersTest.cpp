#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Transcription/OrphanedSessionReconciler.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace session_reconcilers_test {

template <class Make>
auto onMainActor(Make make) {
    auto handle = Async::spawn(Async::ThreadPool::shared(), std::move(make));
    Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    return handle.get();
}

// The launch sweep closes this device's dangling recordings and leaves alone a recording that
// another device is still capturing (synced here).
TEST(OrphanedSessionReconciler, FinalisesOnlyThisDevicesDanglingRecordings) {
    Testing::LogCapture log;
    Testing::RecordingStore store;
    auto otherIdentity = Testing::testIdentity();
    otherIdentity.deviceId = "device-2";
    TranscriptionRepository otherDevice(store.database.pool, otherIdentity, store.policy,
                                        store.database.telemetry());
    const auto ownOpen = store.recording([](Transcription& row) {
        row.state = "recording";
        row.startedAtMs = 1000;
    });
    const auto ownEnded = store.recording([](Transcription& row) {
        row.state = "recording";
        row.startedAtMs = 2000;
        row.endedAtMs = 1000;
    });
    Transcription remote;
    remote.state = "recording";
    remote.startedAtMs = 500;
    const auto remoteId = otherDevice.insert(remote).id;
    const auto done = store.recording();
    const auto deleted = store.recording([](Transcription& row) { row.state = "recording"; });
    store.transcriptions.softDelete(deleted);

    OrphanedSessionReconciler sweep(store.transcriptions, [] { return std::int64_t{900000}; });
    EXPECT_EQ(onMainActor([&] { return sweep.run(); }), 2);

    const auto open = store.transcriptions.fetch(ownOpen);
    EXPECT_EQ(open->state, "captured_no_summary");
    EXPECT_EQ(open->endedAtMs, 900000);
    EXPECT_EQ(store.transcriptions.fetch(ownEnded)->endedAtMs, 1000);
    EXPECT_EQ(store.transcriptions.fetch(remoteId)->state, "recording");
    EXPECT_EQ(store.transcriptions.fetch(done)->state, "completed");
    EXPECT_EQ(store.transcriptions.fetchIncludingDeleted(deleted)->state, "recording");
    EXPECT_NE(log.text().find("orphaned-session reconcile: finalized 2 dangling recording row(s) "
                              "transcript-only"),
              std::string::npos);

    // Nothing left of this device's: the next sweep finds nothing and says nothing.
    EXPECT_EQ(sweep.runBlocking(), 0);
}

TEST(OrphanedSessionReconciler, FailedRowIsSkippedAndKeptForTheNextLaunch) {
    Testing::LogCapture log;
    Testing::RecordingStore store;
    const auto first = store.recording([](Transcription& row) {
        row.state = "recording";
        row.startedAtMs = 1;
    });
    const auto refused = store.recording([](Transcription& row) {
        row.state = "recording";
        row.startedAtMs = 2;
        row.eventSnapshotTitle = "refuse me";
    });
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_close BEFORE UPDATE ON transcriptions WHEN "
            "NEW.event_snapshot_title = 'refuse me' BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    OrphanedSessionReconciler sweep(store.transcriptions, [] { return std::int64_t{5}; });
    EXPECT_EQ(onMainActor([&] { return sweep.run(); }), 1);
    EXPECT_EQ(store.transcriptions.fetch(first)->state, "captured_no_summary");
    EXPECT_EQ(store.transcriptions.fetch(refused)->state, "recording");
    EXPECT_NE(log.text().find("orphaned-session reconcile failed for one row — skipping"),
              std::string::npos);
}

TEST(RestoreRepairReconciler, RepairsStrandedSegmentsAndLogsOnlyWhenSomethingChanged) {
    Testing::LogCapture log;
    Testing::RecordingStore store;
    RestoreRepairReconciler repair(store.transcriptions);
    EXPECT_EQ(onMainActor([&] { return repair.run(); }), RestoreRepairCounts{});
    EXPECT_EQ(log.text().find("restore repair:"), std::string::npos);

    const auto recording = store.recording();
    const auto stranded = store.segment(recording, "stranded words");
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE transcript_segments SET deleted_at = 10, updated_at = 20 WHERE id = ?",
                   {stranded});
    });
    RestoreRepairCounts expected;
    expected.segments = 1;
    EXPECT_EQ(onMainActor([&] { return repair.run(); }), expected);
    EXPECT_EQ(store.segments.segments(recording).size(), 1u);
    EXPECT_NE(log.text().find("restore repair: revived segments=1 summaries=0 items=0 "
                              "participations=0 attributions=0 recounted=0"),
              std::string::npos);
}

}  // namespace session_reconcilers_test
}  // namespace TembraCore
