#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Summaries/SummaryGenerationError.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace summary_repository_test {

using Testing::RecordingStore;

constexpr std::int64_t dayStartMs = 1'765'929'600'000;  // 2025-12-17T00:00:00Z
constexpr std::int64_t noonMs = dayStartMs + 12 * 3'600'000;

const std::string searchableBody =
    R"({"summary":"Quarterly budget","sections":[{"heading":"Hiring","bullets":[)"
    R"({"text":"Two engineers","children":["start in March"]}]}],"key_topics":["zeppelin"],)"
    R"("action_items":[{"description":"buy kayak","assignee_type":"team"}]})";

class SummaryRepositoryTest : public ::testing::Test {
  protected:
    SummaryReservation reserve(double estimate, std::optional<double> cap, std::int64_t nowMs) {
        return store.summaries.reserveSpend(recording, "gemini-3.6-flash", "gemini", estimate, cap,
                                            nowMs);
    }

    // A pending row at the given spend, booked without a cap.
    std::string booked(double usd, std::int64_t atMs = noonMs) {
        return reserve(usd, std::nullopt, atMs).summaryId;
    }

    SummaryFinalization finalization(const std::string& id, double cost = 0.1) {
        return {id, searchableBody, cost, 1200, 300, "single_pass", 2, 1};
    }

    std::vector<std::string> hits(const std::string& word) {
        std::vector<std::string> ids;
        for (const auto& row : store.database.rows(
                 "SELECT s.id FROM summary_fts JOIN summaries s ON s.rowid = summary_fts.rowid "
                 "WHERE summary_fts MATCH ?",
                 {word}))
            ids.push_back(row.text("id"));
        return ids;
    }

    std::vector<std::string> outbox(const std::string& rowId) {
        std::vector<std::string> operations;
        for (const auto& row : store.database.rows(
                 "SELECT operation FROM sync_queue WHERE table_name = 'summaries' AND row_id = ? "
                 "ORDER BY id",
                 {rowId}))
            operations.push_back(row.text("operation"));
        return operations;
    }

    RecordingStore store;
    std::string recording = store.recording();
};

TEST_F(SummaryRepositoryTest, CapAdmitsAnEstimateThatReachesItExactly) {
    struct Case {
        double spent;
        double estimate;
        std::optional<double> cap;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {1.75, 0.25, 2.0, true}, {1.80, 0.25, 2.0, false},        {5.0, 1.0, std::nullopt, true},
        {0.0, 2.5, 2.0, false},  {0.0, 0.1, std::nan(""), false},
    };
    for (const auto& c : cases) {
        RecordingStore fresh;
        const auto meeting = fresh.recording();
        fresh.summaries.reserveSpend(meeting, "m", "p", c.spent, std::nullopt, noonMs);
        const auto before = fresh.count("SELECT COUNT(*) FROM summaries");
        try {
            const auto reservation =
                fresh.summaries.reserveSpend(meeting, "m", "p", c.estimate, c.cap, noonMs + 1);
            EXPECT_TRUE(c.admitted) << c.spent << " + " << c.estimate;
            EXPECT_EQ(reservation.reservedUsd, c.estimate);
        } catch (const SummaryGenerationError& error) {
            EXPECT_FALSE(c.admitted) << c.spent << " + " << c.estimate;
            EXPECT_EQ(error, SummaryGenerationError::dailyCostCapReached());
            EXPECT_EQ(fresh.count("SELECT COUNT(*) FROM summaries"), before);
        }
    }
}

TEST_F(SummaryRepositoryTest, ReservationIsAPendingQueuedRowAndABlockIsLogged) {
    Testing::LogCapture log;
    const auto reservation = reserve(0.25, 2.0, noonMs);
    const auto row = store.summaries.fetch(reservation.summaryId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, "pending");
    EXPECT_EQ(row->costUsd, 0.25);
    EXPECT_EQ(row->generatedAtMs, noonMs);
    EXPECT_EQ(row->model, "gemini-3.6-flash");
    EXPECT_EQ(row->version, 1);
    EXPECT_EQ(row->userSub, "user-sub");
    EXPECT_EQ(row->bodyJson, std::nullopt);
    EXPECT_EQ(outbox(reservation.summaryId), std::vector<std::string>{"insert"});
    store.database.pool->write([&](SQLite::Connection& db) {
        SummaryRepository::refreshSearchEntry(reservation.summaryId, db);
    });
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM summary_fts"), 0);

    booked(1.8);
    EXPECT_THROW(reserve(0.25, 2.0, noonMs), SummaryGenerationError);
    const auto text = log.text();
    // The log redacts identifiers.
    EXPECT_NE(
        text.find("[debug] [summary] reserveSpend ok id=<uuid> provider=gemini (cap window ok)"),
        std::string::npos);
    EXPECT_NE(text.find("[warn] [summary] reserveSpend blocked: dailyCostCapReached (cap reached)"),
              std::string::npos);
}

TEST_F(SummaryRepositoryTest, RefusesAmountsThatWouldLiftTheCap) {
    for (const double amount : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(reserve(amount, std::nullopt, noonMs), TembraDatabaseError) << amount;
        const auto id = booked(0.1);
        EXPECT_THROW(store.summaries.finalizeSpend(finalization(id, amount)), TembraDatabaseError);
        EXPECT_EQ(store.summaries.fetch(id)->status, "pending");
    }
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM summaries WHERE cost_usd < 0 OR cost_usd IS NULL"),
              0);
}

TEST_F(SummaryRepositoryTest, RacingReservationsLeaveOnePendingRow) {
    store.set("summaries", "status = 'completed'", booked(1.5));
    std::atomic<int> admitted = 0;
    std::atomic<int> blocked = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            try {
                reserve(0.4, 2.0, noonMs);
                ++admitted;
            } catch (const SummaryGenerationError&) {
                ++blocked;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(admitted, 1);
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM summaries WHERE status = 'pending'"), 1);
}

TEST_F(SummaryRepositoryTest, SpendCountsEachRowOnItsOwnUTCDay) {
    booked(0.5, dayStartMs - 1);  // 23:59:59.999 of the day before
    booked(0.25, dayStartMs);     // 00:00:00.000
    booked(0.125, dayStartMs + 86'400'000 - 1);
    const auto failed = booked(4.0);
    store.set("summaries", "status = 'failed'", failed);
    const auto released = booked(8.0);
    store.summaries.softDelete(released);

    EXPECT_DOUBLE_EQ(store.summaries.dailySpendUsd(dayStartMs - 86'400'000), 0.5);
    EXPECT_DOUBLE_EQ(store.summaries.dailySpendUsd(dayStartMs - 1), 0.5);
    EXPECT_DOUBLE_EQ(store.summaries.dailySpendUsd(noonMs), 0.375);
    EXPECT_DOUBLE_EQ(store.summaries.dailySpendUsd(dayStartMs + 86'400'000), 0.0);
}

TEST_F(SummaryRepositoryTest, SpendIsARangeOnTheSpendWindowIndex) {
    const auto plan = store.database.rows(
        "EXPLAIN QUERY PLAN SELECT COALESCE(SUM(cost_usd), 0) AS spend FROM summaries WHERE "
        "deleted_at IS NULL AND status != 'failed' AND generated_at_ms >= ? AND generated_at_ms < "
        "?",
        {std::int64_t{0}, std::int64_t{1}});
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].text("detail"),
              "SEARCH summaries USING INDEX ix_summaries_spend_window (generated_at_ms>? AND "
              "generated_at_ms<?)");
}

TEST_F(SummaryRepositoryTest, FinalisingCompletesQueuesOneUpdateAndIndexesTheBody) {
    Testing::LogCapture log;
    const auto id = reserve(0.05, std::nullopt, noonMs).summaryId;
    const auto pending = *store.summaries.fetch(id);
    store.summaries.finalizeSpend(finalization(id, 0.1));

    const auto done = *store.summaries.fetch(id);
    EXPECT_EQ(done.status, "completed");
    EXPECT_EQ(done.bodyJson, searchableBody);
    EXPECT_EQ(done.costUsd, 0.1);
    EXPECT_EQ(done.promptTokens, 1200);
    EXPECT_EQ(done.completionTokens, 300);
    EXPECT_EQ(done.redactionCount, 2);
    EXPECT_EQ(done.generationMode, "single_pass");
    EXPECT_EQ(done.generationAttempt, 1);
    EXPECT_EQ(done.version, 2);
    EXPECT_EQ(done.generatedAtMs, pending.generatedAtMs);
    EXPECT_EQ(done.createdAt, pending.createdAt);
    EXPECT_EQ(outbox(id), std::vector<std::string>{"update"});
    EXPECT_NE(log.text().find("finalizeSpend drift: actual exceeds reserved"), std::string::npos);

    for (const auto* word : {"budget", "hiring", "engineers", "march"})
        EXPECT_EQ(hits(word), std::vector<std::string>{id}) << word;
    for (const auto* word : {"zeppelin", "kayak"})
        EXPECT_TRUE(hits(word).empty()) << word;
    EXPECT_EQ(store.database.rows("SELECT search_text FROM summary_fts")[0].text("search_text"),
              "Quarterly budget Hiring Two engineers start in March");
}

TEST_F(SummaryRepositoryTest, FinalisingASoftDeletedRowIndexesItAndKeepsItDeleted) {
    const auto id = booked(0.2);
    store.summaries.softDelete(id);
    store.summaries.finalizeSpend(finalization(id, 0.1));
    const auto row = store.summaries.fetchIncludingDeleted(id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->deletedAt);
    EXPECT_EQ(row->status, "completed");
    EXPECT_EQ(hits("budget"), std::vector<std::string>{id});
    EXPECT_EQ(store.summaries.latestCompletedSummary(recording), std::nullopt);
}

TEST_F(SummaryRepositoryTest, FinalisingAnUnknownIdWritesNothing) {
    store.clearOutbox();
    try {
        store.summaries.finalizeSpend(finalization("no-such-summary"));
        FAIL() << "an unknown id was finalised";
    } catch (const SummaryGenerationError& error) {
        EXPECT_EQ(error, SummaryGenerationError::persistenceFailed());
    }
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(SummaryRepositoryTest, LocalWritesRefreshTheIndexAsPulledOnesDo) {
    Summary written(recording, "completed");
    written.bodyJson = searchableBody;
    const auto stored = store.summaries.insert(written);
    EXPECT_EQ(hits("budget"), std::vector<std::string>{stored.id});

    auto failed = stored;
    failed.status = "failed";
    store.summaries.insert(failed);
    EXPECT_TRUE(hits("budget").empty());
}

TEST_F(SummaryRepositoryTest, StatusAndNewestReads) {
    const auto other = store.recording();
    const auto none = store.recording();
    const auto older = booked(0.1, noonMs);
    const auto newer = booked(0.1, noonMs + 5);
    store.summaries.finalizeSpend(finalization(older));
    const auto otherPending =
        store.summaries.reserveSpend(other, "m", "p", 0.1, {}, noonMs).summaryId;

    EXPECT_TRUE(store.summaries.summaryStatuses({}).empty());
    const auto statuses = store.summaries.summaryStatuses({recording, other, none});
    EXPECT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses.at(other), "pending");
    EXPECT_FALSE(statuses.contains(none));

    const auto completed = Async::blockOn([&] {
        return store.summaries.completedTranscriptionIds({recording, other, none});
    });
    EXPECT_EQ(completed, std::set<std::string>{recording});

    EXPECT_EQ(store.summaries.latestSummary(recording)->id, newer);
    EXPECT_EQ(store.summaries.latestCompletedSummary(recording)->id, older);

    const auto pending = Async::blockOn([&] { return store.summaries.pendingSummaries(); });
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].generatedAtMs, noonMs);
    EXPECT_EQ(pending[1].id, newer);
    EXPECT_TRUE(pending[0].id == otherPending);
}

TEST_F(SummaryRepositoryTest, NewestReadBreaksTiesByLastWrite) {
    const auto first = booked(0.1, noonMs);
    const auto second = booked(0.1, noonMs);
    store.set("summaries", "updated_at = 10", first);
    store.set("summaries", "updated_at = 20", second);
    EXPECT_EQ(store.summaries.latestSummary(recording)->id, second);
    store.set("summaries", "updated_at = 30", first);
    EXPECT_EQ(store.summaries.latestSummary(recording)->id, first);
}

}  // namespace summary_repository_test
}  // namespace TembraCore
