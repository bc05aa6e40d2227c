#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "TembraCore/Diagnostics/BenchmarkBudgets.h"

namespace TembraCore {
namespace {

TEST(BenchmarkBudgetsTest, AllHoldsTheBudgetsInOrderWithRationales) {
    const std::vector<std::pair<std::string, double>> expected = {
        {"cold-launch-to-first-run-ready", 2.0},
        {"cold-launch-to-interactive", 3.0},
        {"transcription-real-time-factor", 1.0},
        {"summary-roundtrip-local", 0.5},
        {"sync-drain-pull-cycle", 0.25},
        {"federated-calendar-fetch", 0.3},
        {"diarization-transcription-latency-ratio", 1.0},
        {"streaming-confirm-merge-cadence", 0.002},
        {"segment-persist-burst", 4.5},
        {"reminder-plan-reconcile", 0.15},
        {"insights-window-read", 0.2},
        {"fts-query", 0.05},
        {"transcript-voice-counts", 0.02},
        {"meeting-list-query", 0.1},
        {"action-items-screen-load", 0.22},
        {"action-items-completed-page", 0.05},
        {"action-items-trash-page", 0.05},
        {"notes-trash-page", 0.05},
        {"large-list-scroll-render", 0.016},
        {"meeting-search-query", 0.055},
        {"student-search-query", 0.025},
        {"person-meeting-history", 0.7},
        {"calendar-month-render", 0.13},
        {"live-feed-scroll-churn", 0.01},
        {"transcript-find-per-key", 0.015},
        {"live-feed-turn-maintenance", 0.3},
    };
    const auto& all = BenchmarkBudgets::all();
    ASSERT_EQ(all.size(), expected.size());
    std::set<std::string> rationales;
    for (size_t index = 0; index < all.size(); ++index) {
        EXPECT_EQ(all[index].operation, expected[index].first) << index;
        EXPECT_EQ(all[index].budgetSeconds, expected[index].second) << all[index].operation;
        EXPECT_GT(all[index].rationale.size(), 80u) << all[index].operation;
        rationales.insert(all[index].rationale);
    }
    EXPECT_EQ(rationales.size(), all.size());
    EXPECT_EQ(&BenchmarkBudgets::all(), &all);  // built once
}

TEST(BenchmarkBudgetsTest, BudgetLooksUpExactOperationName) {
    const auto fts = BenchmarkBudgets::budget("fts-query");
    ASSERT_TRUE(fts.has_value());
    EXPECT_EQ(fts->budgetSeconds, 0.05);
    EXPECT_EQ(BenchmarkBudgets::budget("diarization-transcription-latency-ratio")->budgetSeconds,
              1.0);
    EXPECT_EQ(BenchmarkBudgets::budget("FTS-QUERY"), std::nullopt);
    EXPECT_EQ(BenchmarkBudgets::budget("fts-query "), std::nullopt);
    EXPECT_EQ(BenchmarkBudgets::budget(""), std::nullopt);
}

TEST(BenchmarkVerdictTest, PassesUpToTenPercentOverBudget) {
    struct Case {
        double budget;
        double measured;
        bool passed;
    };
    const Case cases[] = {
        {0.05, 0.0, true},
        {0.05, 0.05, true},
        {0.05, 0.055, true},  // 0.05 × 1.1 in doubles is not below 0.055
        {0.05, 0.0551, false},
        {1.0, 1.1, true},
        {1.0, 1.1000001, false},
        {0.05, std::numeric_limits<double>::quiet_NaN(), false},
        {0.05, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        const BenchmarkBudget budget{"fts-query", c.budget, "r"};
        const auto verdict = BenchmarkVerdict::judge("renamed", c.measured, budget);
        EXPECT_EQ(verdict.passed, c.passed) << c.budget << " " << c.measured;
        EXPECT_EQ(verdict.operation, "renamed");
        EXPECT_EQ(verdict.budgetSeconds, c.budget);
        EXPECT_EQ(verdict.ceilingSeconds, c.budget * 1.1);
    }
}

TEST(BenchmarkVerdictTest, SummaryWritesMillisecondsWithOneDecimal) {
    const BenchmarkVerdict pass{"fts-query", 0.0123, 0.05, 0.055, true};
    EXPECT_EQ(pass.summary(), "PASS fts-query: 12.3ms (budget 50.0ms, ceiling 55.0ms)");

    const auto fail = BenchmarkVerdict::judge(
        "large-list-scroll-render", 0.02, *BenchmarkBudgets::budget("large-list-scroll-render"));
    EXPECT_EQ(fail.summary(),
              "FAIL large-list-scroll-render: 20.0ms (budget 16.0ms, ceiling 17.6ms)");
}

}  // namespace
}  // namespace TembraCore
