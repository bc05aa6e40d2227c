#include <gtest/gtest.h>

#include "TembraCore/Summaries/StaleSummaryReconciler.h"
#include "TembraCore/tests/Summaries/SummaryGeneratorTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace stale_summary_reconciler_test {

using Testing::GeneratorHarness;

class StaleSummaryReconcilerTest : public ::testing::Test {
  protected:
    std::string reserve(SummaryRepository& repository, std::int64_t atMs) {
        return repository.reserveSpend(recording, "gpt-4o-mini", "openai", 0.25, std::nullopt, atMs)
            .summaryId;
    }
    std::int64_t sweep() {
        StaleSummaryReconciler reconciler{harness.summaries,
                                          [] { return GeneratorHarness::nowMs; }};
        return Async::blockOn([&] { return reconciler.run(); });
    }
    bool isLive(const std::string& id) {
        return harness.store.count(
                   "SELECT COUNT(*) FROM summaries WHERE id = ? AND deleted_at IS "
                   "NULL",
                   {id}) == 1;
    }

    GeneratorHarness harness;
    std::string recording = harness.store.recording();
    IdentityContext otherDevice = [] {
        auto identity = Testing::testIdentity();
        identity.deviceId = "device-2";
        return identity;
    }();
    SummaryRepository otherRepository{harness.store.database.pool, otherDevice,
                                      harness.store.policy, harness.store.database.telemetry()};
};

TEST_F(StaleSummaryReconcilerTest, ReleasesThisDevicesRowsAndOnlyAbandonedForeignOnes) {
    constexpr std::int64_t minute = 60'000;
    const auto nowMs = GeneratorHarness::nowMs;
    const auto ours = reserve(*harness.summaries, nowMs - minute);
    const auto oursJustNow = reserve(*harness.summaries, nowMs);
    const auto foreignRunning = reserve(otherRepository, nowMs - 59 * minute);
    const auto foreignAbandoned = reserve(otherRepository, nowMs - 61 * minute);
    const auto completed = harness.store.summary(recording, "completed", std::nullopt, nowMs);
    const auto alreadyGone = reserve(*harness.summaries, nowMs - minute);
    harness.summaries->softDelete(alreadyGone);
    Testing::LogCapture logs;

    EXPECT_EQ(sweep(), 3);

    EXPECT_FALSE(isLive(ours));
    EXPECT_FALSE(isLive(oursJustNow));
    EXPECT_FALSE(isLive(foreignAbandoned));
    EXPECT_TRUE(isLive(foreignRunning));
    EXPECT_TRUE(isLive(completed));
    EXPECT_NE(logs.text().find("stale-summary reconcile: released 3 stranded reservation(s)"),
              std::string::npos);
    // Each release is queued so the other devices learn of it.
    EXPECT_EQ(harness.store.count("SELECT COUNT(*) FROM sync_queue WHERE row_id = ? AND "
                                  "operation = 'soft_delete'",
                                  {ours}),
              1);
    // Only the other device's running reservation still counts against the day's cap.
    EXPECT_DOUBLE_EQ(harness.summaries->dailySpendUsd(nowMs), 0.25);
}

TEST_F(StaleSummaryReconcilerTest, AFailingRowIsSkippedAndTheSweepGoesOn) {
    const auto nowMs = GeneratorHarness::nowMs;
    const auto first = reserve(*harness.summaries, nowMs - 3);
    const auto stuck = reserve(*harness.summaries, nowMs - 2);
    const auto third = reserve(*harness.summaries, nowMs - 1);
    harness.store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("CREATE TRIGGER keep_one BEFORE UPDATE ON summaries WHEN OLD.id = '" + stuck +
                   "' BEGIN SELECT RAISE(ABORT, 'row locked'); END;");
    });
    Testing::LogCapture logs;

    EXPECT_EQ(sweep(), 2);
    EXPECT_FALSE(isLive(first));
    EXPECT_TRUE(isLive(stuck));
    EXPECT_FALSE(isLive(third));
    const auto text = logs.text();
    EXPECT_NE(text.find("stale-summary reconcile failed for one row — skipping (continuing the "
                        "sweep)"),
              std::string::npos);
    EXPECT_NE(text.find("released 2 stranded reservation(s)"), std::string::npos);
}

TEST_F(StaleSummaryReconcilerTest, NothingPendingReleasesNothing) {
    harness.store.summary(recording, "completed", std::nullopt, GeneratorHarness::nowMs);
    Testing::LogCapture logs;
    EXPECT_EQ(sweep(), 0);
    EXPECT_EQ(logs.text().find("stale-summary"), std::string::npos);
}

}  // namespace stale_summary_reconciler_test
}  // namespace TembraCore
