#include "TembraCore/Repositories/CalendarBackfillCoverageRepository.h"

#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Interval = CoverageIntervalSet::Interval;
using Testing::MigratedDatabase;

class CalendarBackfillCoverageRepositoryTest : public ::testing::Test {
  protected:
    std::vector<CalendarBackfillCoverageRow> rows(const std::string& source) {
        return database.pool->read([&](SQLite::Connection& db) {
            std::vector<CalendarBackfillCoverageRow> result;
            for (const auto& row : db.fetchAll("SELECT * FROM calendar_backfill_coverage WHERE "
                                               "source_sub = ? ORDER BY from_ms",
                                               {source}))
                result.push_back(CalendarBackfillCoverageRow::fromRow(row));
            return result;
        });
    }

    std::int64_t writerChanges() {
        return database.pool->writeWithoutTransaction([](SQLite::Connection& db) {
            return db.fetchInteger("SELECT total_changes()").value_or(-1);
        });
    }

    MigratedDatabase database{DatabaseTier::account};
    CalendarBackfillCoverageRepository coverage =
        database.repository<CalendarBackfillCoverageRepository>();
};

TEST_F(CalendarBackfillCoverageRepositoryTest, TouchingIntervalsMergeIntoOneRow) {
    coverage.recordCoverage("src", 10, 20);
    coverage.recordCoverage("src", 20, 30);
    EXPECT_EQ(rows("src"), (std::vector<CalendarBackfillCoverageRow>{{"src", 10, 30}}));

    const auto before = writerChanges();
    coverage.recordCoverage("src", 15, 18);
    coverage.recordCoverage("src", 40, 40);
    coverage.recordCoverage("src", 50, 45);
    EXPECT_EQ(writerChanges(), before);

    coverage.recordCoverage("src", 40, 50);
    coverage.recordCoverage("other", 0, 5);
    EXPECT_EQ(coverage.coverage("src").intervals, (std::vector<Interval>{{10, 30}, {40, 50}}));
    EXPECT_EQ(rows("src"),
              (std::vector<CalendarBackfillCoverageRow>{{"src", 10, 30}, {"src", 40, 50}}));
}

TEST_F(CalendarBackfillCoverageRepositoryTest, LoadingMergesUnorderedRowsAndDropsEmptyOnes) {
    database.execute(
        "INSERT INTO calendar_backfill_coverage (source_sub, from_ms, to_ms) VALUES ('src', 50, "
        "60), ('src', 5, 10), ('src', 10, 20), ('src', 70, 70), ('src', 90, 80), ('src', 55, 65)");

    EXPECT_EQ(coverage.coverage("src").intervals, (std::vector<Interval>{{5, 20}, {50, 65}}));
    EXPECT_TRUE(coverage.coverage("nobody").intervals.empty());

    // The next record rewrites the source as its merged set.
    coverage.recordCoverage("src", 100, 110);
    EXPECT_EQ(rows("src"), (std::vector<CalendarBackfillCoverageRow>{
                               {"src", 5, 20}, {"src", 50, 65}, {"src", 100, 110}}));
}

TEST_F(CalendarBackfillCoverageRepositoryTest, AsyncFormsAndClearingOneSource) {
    Async::blockOn([&] { return coverage.recordCoverageAsync("src", 1, 5); });
    Async::blockOn([&] { return coverage.recordCoverageAsync("src", 3, 9); });
    coverage.recordCoverage("other", 1, 2);
    EXPECT_EQ(Async::blockOn([&] { return coverage.coverageAsync("src"); }).intervals,
              (std::vector<Interval>{{1, 9}}));

    coverage.clearCoverage("src");
    EXPECT_TRUE(coverage.coverage("src").intervals.empty());
    EXPECT_EQ(coverage.coverage("other").intervals, (std::vector<Interval>{{1, 2}}));
}

TEST(CalendarBackfillPolicyTest, ClampKeepsWindowsBetweenTheFloorAndTheHorizon) {
    using CalendarBackfillPolicy::clamp;
    using CalendarBackfillPolicy::floorMs;
    using Window = std::optional<std::pair<std::int64_t, std::int64_t>>;
    constexpr std::int64_t now = 1'735'689'600'000;  // 2025-01-01T00:00:00Z
    constexpr std::int64_t cap = now + 94'608'000'000;
    struct Case {
        const char* name;
        std::int64_t from, to, now;
        Window expected;
    };
    const Case cases[] = {
        {"inside both bounds", now - 1000, now + 1000, now, Window{{now - 1000, now + 1000}}},
        {"empty window", now, now, now, std::nullopt},
        {"empty window before the floor", 5, 5, now, std::nullopt},
        {"reversed window", now + 10, now, now, std::nullopt},
        {"starts before the floor", 0, now, now, Window{{floorMs, now}}},
        {"ends at the floor", 0, floorMs, now, std::nullopt},
        {"ends beyond the horizon", now, cap + 5, now, Window{{now, cap}}},
        {"starts at the horizon", cap, cap + 5, now, std::nullopt},
        {"wholly in the future", now + 1000, now + 2000, now, Window{{now + 1000, now + 2000}}},
        {"now just before midnight", now - 10, cap + 10, now - 1, Window{{now - 10, cap - 1}}},
        {"now at the end of time", floorMs, std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max() - 5,
         Window{{floorMs, std::numeric_limits<std::int64_t>::max()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clamp(c.from, c.to, c.now), c.expected);
    }
}

}  // namespace
}  // namespace TembraCore
