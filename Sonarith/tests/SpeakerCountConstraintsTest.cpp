#include <gtest/gtest.h>

#include "Sonarith/Diarizer/Offline/SpeakerCountConstraints.h"
#include "Support/LogCapture.h"

namespace speaker_count_constraints_test {

using namespace Sonarith;

struct ResolveCase {
    int count;
    std::optional<int> num, min, max;
    SpeakerCountConstraints expected;
};

TEST(SpeakerCountConstraints, ResolvesToConsistentBounds) {
    const ResolveCase cases[] = {
        {5, {}, {}, {}, {std::nullopt, 1, 5}},
        {5, 8, {}, {}, {5, 5, 5}},
        {10, {}, 4, 2, {2, 2, 2}},
        {0, {}, {}, {}, {1, 1, 1}},
        {6, 3, 1, 5, {3, 3, 3}},  // the exact count wins
        {6, {}, 2, {}, {std::nullopt, 2, 6}},
        {6, {}, -3, 0, {1, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeakerCountConstraints::resolve(c.count, c.num, c.min, c.max), c.expected)
            << c.count;

    const sonarith_test_support::LogCapture log({"SpeakerCountConstraints"});
    SpeakerCountConstraints::resolve(10, std::nullopt, 4, 2);
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             "minSpeakers (4) > maxSpeakers (2); clamping minSpeakers to 2"));
    EXPECT_TRUE(
        log.contains(AppLogger::Level::debug, "Resolved constraints: numSpeakers=2, min=2, max=2"));
    SpeakerCountConstraints::resolve(5, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(log.contains(AppLogger::Level::debug,
                             "Resolved constraints: numSpeakers=nil, min=1, max=5"));
}

TEST(KMeansClustering, SeededRunsGiveTheGoldenPartitions) {
    // Golden values from a direct transcription of the generator, shuffle and iteration.
    const std::vector<std::vector<double>> vectors{{1, 0.1},  {0.9, 0.2},   {0.1, 1},    {0.2, 0.9},
                                                   {-1, 0.1}, {-0.9, -0.2}, {0.95, 0.05}};
    struct Golden {
        std::uint64_t seed;
        std::vector<int> labels;
        std::vector<double> firstCentroid;
    };
    const Golden goldens[] = {
        {0, {0, 0, 1, 1, 2, 2, 0}, {0.989947359908817, 0.122997669987473}},
        {1, {0, 0, 0, 0, 1, 2, 0}, {0.657255251313221, 0.468043452071272}},
        {7, {1, 2, 0, 0, 0, 0, 1}, {-0.413697518388572, 0.463449377899071}},
    };
    for (const auto& golden : goldens) {
        const auto result = KMeansClustering::cluster(vectors, 3, 100, golden.seed);
        EXPECT_EQ(result.labels, golden.labels) << golden.seed;
        ASSERT_EQ(result.centroids.size(), 3u);
        EXPECT_NEAR(result.centroids[0][0], golden.firstCentroid[0], 1e-12);
        EXPECT_NEAR(result.centroids[0][1], golden.firstCentroid[1], 1e-12);
    }
    // An absent seed is seed 0, and a run repeats itself.
    EXPECT_EQ(KMeansClustering::cluster(vectors, 3, 100).labels, goldens[0].labels);

    // Seed 0, two vectors, one cluster: the single draw keeps the order, so vector 0 seeds it.
    const auto pair = KMeansClustering::cluster({{3, 4}, {0, 2}}, 1, 0, 0);
    EXPECT_EQ(pair.labels, (std::vector<int>{0, 0}));
    EXPECT_EQ(pair.centroids, (std::vector<std::vector<double>>{{0.6, 0.8}}));
}

TEST(KMeansClustering, DegenerateInputs) {
    const std::vector<std::vector<double>> three{{1, 2}, {3, 4}, {5, 6}};
    const auto own = KMeansClustering::cluster(three, 3, 10);
    EXPECT_EQ(own.labels, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(own.centroids, three);  // unnormalised
    EXPECT_TRUE(KMeansClustering::cluster({}, 2, 10).labels.empty());
    EXPECT_EQ(KMeansClustering::cluster({{}, {}}, 1, 10).labels, (std::vector<int>{0, 0}));
    EXPECT_EQ(KMeansClustering::cluster(three, 0, 10).labels, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(KMeansClustering::cluster(three, 2, 0).labels, (std::vector<int>{0, 0, 0}));
}

}  // namespace speaker_count_constraints_test
