#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

#include "Sonarith/Diarizer/DiarizationDER.h"

namespace diarization_der_test {

using namespace Sonarith;

TEST(DiarizationDER, ScoresMissFalseAlarmAndConfusion) {
    // Identical turns under other names score 0 and map one onto the other.
    const std::vector<DERSpeakerSegment> twoSpeakers{{"A", 0, 4}, {"B", 4, 9}, {"A", 9, 12}};
    const std::vector<DERSpeakerSegment> renamed{{"x", 0, 4}, {"y", 4, 9}, {"x", 9, 12}};
    const DERResult same = DiarizationDER::compute(twoSpeakers, renamed, 0.01, 0);
    EXPECT_EQ(same.der, 0);
    EXPECT_EQ(same.mapping, (std::map<std::string, std::string>{{"x", "A"}, {"y", "B"}}));
    EXPECT_NEAR(same.totalRefSpeech, 12, 1e-9);

    // Nothing said against 0 to 10 s: frames 0 to 999 are missed.
    const DERResult missed = DiarizationDER::compute({{"A", 0, 10}}, {}, 0.01, 0);
    EXPECT_NEAR(missed.miss, 10, 1e-9);
    EXPECT_NEAR(missed.totalRefSpeech, 10, 1e-9);
    EXPECT_EQ(missed.der, 1);
    EXPECT_EQ(missed.falseAlarm, 0);
    EXPECT_TRUE(missed.mapping.empty());

    // No reference speech: the rate stays 0 whatever the false alarm.
    const DERResult noReference = DiarizationDER::compute({}, {{"x", 1, 3}}, 0.01, 0);
    EXPECT_EQ(noReference.totalRefSpeech, 0);
    EXPECT_EQ(noReference.der, 0);
    EXPECT_NEAR(noReference.falseAlarm, 2, 1e-9);

    // Two hypothesis speakers over one reference speaker: the longer overlap is mapped; the other
    // is false alarm beside it and confusion alone.
    const DERResult split =
        DiarizationDER::compute({{"A", 0, 10}}, {{"x", 0, 7}, {"y", 5, 10}}, 0.01, 0);
    EXPECT_EQ(split.mapping, (std::map<std::string, std::string>{{"x", "A"}}));
    EXPECT_NEAR(split.falseAlarm, 2, 1e-9);
    EXPECT_NEAR(split.confusion, 3, 1e-9);
    EXPECT_EQ(split.miss, 0);
    EXPECT_NEAR(split.der, 0.5, 1e-12);

    EXPECT_EQ(DiarizationDER::compute({}, {}, 0.01, 0), DERResult{});
}

TEST(DiarizationDER, FrameEdgesRoundAfterTakingOffHalfAFrame) {
    // 0.004 s falls on frame 0 and 0.006 s on frame 1: the hypothesis holds one frame more.
    const DERResult result =
        DiarizationDER::compute({{"A", 0.006, 1.0}}, {{"x", 0.004, 1.0}}, 0.01, 0);
    EXPECT_NEAR(result.falseAlarm, 0.01, 1e-12);
    EXPECT_NEAR(result.totalRefSpeech, 0.99, 1e-9);

    // A segment that does not move forward adds no speech and no collar boundary.
    const std::vector<DERSpeakerSegment> withEmpty{{"A", 0, 10}, {"B", 5, 5}, {"B", 7, 6}};
    const DERResult empty = DiarizationDER::compute(withEmpty, {{"x", 0, 10}}, 0.01, 0.5);
    EXPECT_EQ(empty.der, 0);
    const std::vector<bool> mask = DiarizationDER::scoredFrameMask(withEmpty, 1001, 0.01, 0.5);
    EXPECT_TRUE(mask[500]);
    EXPECT_TRUE(mask[650]);
}

TEST(DiarizationDER, CollarLeavesHalfItsWidthOnEachSideOfABoundary) {
    const std::vector<bool> mask =
        DiarizationDER::scoredFrameMask({{"A", 1.0, 3.0}}, 400, 0.01, 0.5);
    std::vector<int> unscored;
    for (int frame = 0; frame < 400; ++frame)
        if (!mask[frame])
            unscored.push_back(frame);
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 75);
    std::vector<int> around3(50);
    std::iota(around3.begin(), around3.end(), 275);
    expected.insert(expected.end(), around3.begin(), around3.end());
    EXPECT_EQ(unscored, expected);

    // The same turns scored with the collar drop exactly those frames from the reference.
    const DERResult collared =
        DiarizationDER::compute({{"A", 1.0, 3.0}}, {{"x", 1.2, 3.0}}, 0.01, 0.5);
    EXPECT_NEAR(collared.totalRefSpeech, 1.5, 1e-9);
    EXPECT_NEAR(collared.miss, 0, 1e-9);  // 1.0 to 1.2 s lies inside the collar
    EXPECT_TRUE(std::ranges::all_of(DiarizationDER::scoredFrameMask({{"A", 1, 3}}, 400, 0.01, 0),
                                    std::identity{}));
}

TEST(DiarizationDER, HungarianAssignmentMatchesBruteForce) {
    std::mt19937 generator(12345);
    for (int trial = 0; trial < 300; ++trial) {
        const int size = trial % 7;
        std::uniform_int_distribution<int> cost(-20, 40);
        std::vector<std::int64_t> costs(static_cast<std::size_t>(size) * size);
        for (auto& value : costs)
            value = trial % 3 == 0 ? cost(generator) % 4 : cost(generator);  // many ties too
        const std::vector<int> assignment = DiarizationDER::hungarianAssignment(costs, size);
        ASSERT_EQ(assignment.size(), static_cast<std::size_t>(size));
        std::vector<int> sorted = assignment;
        std::ranges::sort(sorted);
        std::vector<int> permutation(size);
        std::iota(permutation.begin(), permutation.end(), 0);
        ASSERT_EQ(sorted, permutation) << "not a one-to-one assignment";
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        do {
            std::int64_t total = 0;
            for (int row = 0; row < size; ++row)
                total += costs[row * size + permutation[row]];
            best = std::min(best, total);
        } while (std::ranges::next_permutation(permutation).found);
        std::int64_t total = 0;
        for (int row = 0; row < size; ++row)
            total += costs[row * size + assignment[row]];
        EXPECT_EQ(total, size == 0 ? 0 : best) << "trial " << trial;
    }
}

TEST(DiarizationDER, RefusesBadFrameLengthsAndHashesLikeEquality) {
    EXPECT_THROW(DiarizationDER::compute({{"A", 0, 1}}, {}, 0, 0), std::invalid_argument);
    EXPECT_THROW(DiarizationDER::compute({{"A", 0, 1}}, {}, 0.01, -1), std::invalid_argument);
    EXPECT_THROW(DiarizationDER::compute({{"A", 0, 1e12}}, {}, 0.01, 0), std::length_error);

    const std::hash<DERSpeakerSegment> hash;
    EXPECT_EQ((DERSpeakerSegment{"A", -0.0, 1}), (DERSpeakerSegment{"A", 0.0, 1}));
    EXPECT_EQ(hash({"A", -0.0, 1}), hash({"A", 0.0, 1}));
}

}  // namespace diarization_der_test
