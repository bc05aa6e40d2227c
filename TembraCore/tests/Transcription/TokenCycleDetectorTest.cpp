#include "TembraCore/Transcription/TokenCycleDetector.h"

#include <gtest/gtest.h>

#include <vector>

namespace token_cycle_detector_test {

using namespace TembraCore;
using TokenCycleDetector::Cycle;

std::vector<std::int64_t> repeated(std::vector<std::int64_t> run, int times,
                                   std::vector<std::int64_t> prefix = {}) {
    for (int i = 0; i < times; ++i)
        prefix.insert(prefix.end(), run.begin(), run.end());
    return prefix;
}

TEST(TokenCycleDetector, PeriodsOneToThreeAtTheirThresholds) {
    struct Case {
        std::vector<std::int64_t> tokens;
        std::optional<Cycle> expected;
    };
    for (const Case& c : {
             Case{repeated({7}, 6), Cycle{1, 6}},
             Case{repeated({7}, 5), std::nullopt},
             Case{repeated({7}, 9, {1, 2}), Cycle{1, 9}},
             Case{repeated({1, 2}, 6), Cycle{2, 6}},
             Case{repeated({1, 2}, 5), std::nullopt},
             Case{repeated({1, 2, 3}, 4), Cycle{3, 4}},
             Case{repeated({1, 2, 3}, 3), std::nullopt},
             Case{repeated({1, 2, 3}, 4, {9, 8, 7}), Cycle{3, 4}},
             Case{repeated({1, 2, 3}, 4, {3}), Cycle{3, 4}},
             Case{{5}, std::nullopt},
             Case{{}, std::nullopt},
             Case{{1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
         }) {
        EXPECT_EQ(TokenCycleDetector::detect(c.tokens), c.expected) << c.tokens.size();
    }
    std::vector<std::int64_t> run24;
    std::vector<std::int64_t> run25;
    for (int i = 0; i < 25; ++i) {
        if (i < 24)
            run24.push_back(100 + i);
        run25.push_back(200 + i);
    }
    EXPECT_EQ(TokenCycleDetector::detect(repeated(run24, 4)), (Cycle{24, 4}));
    EXPECT_EQ(TokenCycleDetector::detect(repeated(run25, 8)), std::nullopt) << "longer than 24";
    EXPECT_EQ((Cycle{3, 4}).tokenCount(), 12);
}

TEST(TokenCycleDetector, TrailingSegmentCount) {
    const std::vector<std::int64_t> counts = {5, 7, 4};
    for (auto [loop, expected] : {std::pair{10, 2}, {11, 2}, {20, 3}, {100, 3}, {0, 0}, {1, 1}})
        EXPECT_EQ(TokenCycleDetector::trailingSegmentCount(counts, loop), expected) << loop;
    EXPECT_EQ(TokenCycleDetector::trailingSegmentCount({}, 5), 0);
}

}  // namespace token_cycle_detector_test
