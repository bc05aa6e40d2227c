#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Sonarith/Diarizer/Offline/AHCClustering.h"

namespace ahc_clustering_test {

using namespace Sonarith;

// Sixteen unit vectors in three loose groups, and SciPy's centroid linkage of them (leaves of each
// merged node, merge distance), made with /usr/bin/python3 and SciPy 1.10; tie-free, with one
// height inversion.
const std::vector<std::vector<double>> points{
    {-0.30577316306933, -0.04734102524704651, -0.44412923685485134, -0.5163692753805825,
     -0.4485592392173789, -0.48904826081024055},
    {0.052253009855545623, 0.6261151180928357, -0.6081231146993277, -0.38132607192267987,
     0.23174104370914586, 0.19058403594643958},
    {-0.19989499872247107, -0.6069859961207525, -0.1824739988338087, 0.2558709983647285,
     -0.5799379962936162, -0.39561999747159265},
    {-0.005394999927666538, 0.35692499521452814, -0.28425399618886454, -0.5847499921599645,
     -0.26673499642375054, -0.6153819917492659},
    {-0.15666901530029678, 0.6947550678497832, -0.043100004209146614, -0.5528340539897764,
     0.3810830372165712, 0.20015701954733547},
    {-0.060092020708314826, -0.22810207860627085, 0.13770404745419995, 0.2316740798372184,
     -0.9127443145408725, -0.19652206772348144},
    {-0.03696198403906102, 0.3359798549170424, -0.1961989152773046, -0.46059980110360654,
     -0.015419993341332202, -0.7967856559316939},
    {0.07228098263247214, 0.7170668277046375, -0.2710299348774771, -0.5829988599182169,
     0.1886659546677272, 0.17790695725287728},
    {0.20607393672191635, -0.32248290097680327, -0.23424392807189928, 0.25105792290891077,
     -0.6319668059451425, -0.5798758219404581},
    {-0.09525693606147033, 0.18644487485414024, 0.07121895219628853, -0.4729416825512445,
     -0.38237774333973257, -0.7623684882816704},
    {-0.006970002110004662, 0.8398562542467828, -0.2900100877937521, -0.3325171006617533,
     0.2783290842576022, 0.14984104536086207},
    {0.02679799667818753, -0.7331049091261539, -0.01895999764976624, 0.3259089596011427,
     -0.5764129285492988, -0.1516939811963945},
    {-0.004759001044010728, 0.3951430866849193, -0.29766706530101733, -0.45505209982752043,
     -0.3611350792243778, -0.6463301417893368},
    {-0.14820401563656194, 0.6543030690335576, -0.45244604773622776, -0.5577370588451671,
     0.18054001904823683, 0.039374004154233276},
    {0.1050459796434042, -0.17461796616122416, -0.1893779633009215, 0.3451849331074813,
     -0.8713148311500936, -0.21039895922731566},
    {-0.03470500029502721, 0.1590980013524921, -0.04256600036185357, -0.4932190041928548,
     -0.5134640043649575, -0.6817340057954208},
};
const std::vector<std::pair<std::vector<int>, double>> scipyMerges{
    {{3, 12}, 0.16832006515080983},
    {{9, 15}, 0.20361262537571995},
    {{7, 10}, 0.30542837457629973},
    {{7, 10, 13}, 0.32555277807280936},
    {{1, 7, 10, 13}, 0.3297042357059085},
    {{3, 6, 12}, 0.362989327320534},
    {{5, 14}, 0.38975304389547916},
    {{2, 11}, 0.39805799388687796},
    {{3, 6, 9, 12, 15}, 0.4117068085121193},
    {{1, 4, 7, 10, 13}, 0.4374108175959374},
    {{5, 8, 14}, 0.550027110305457},
    {{2, 5, 8, 11, 14}, 0.5170479688755917},
    {{0, 3, 6, 9, 12, 15}, 0.5799320331937793},
    {{0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15}, 1.1196335367974928},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1.3373848395910002},
};

TEST(AHCClustering, LinkageMatchesSciPyCentroidLinkage) {
    const std::size_t count = points.size();
    const std::size_t dimension = points.front().size();
    std::vector<double> flat;
    for (const auto& point : points)
        flat.insert(flat.end(), point.begin(), point.end());
    std::vector<double> rows(4 * (count - 1));
    ASSERT_EQ(fastcluster_centroid_linkage(flat.data(), count, dimension, rows.data(), rows.size()),
              0u);

    std::vector<std::vector<int>> members(2 * count - 1);
    for (std::size_t i = 0; i < count; ++i)
        members[i] = {static_cast<int>(i)};
    std::vector<std::pair<std::vector<int>, double>> merges;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const auto a = static_cast<std::size_t>(rows[4 * k]);
        const auto b = static_cast<std::size_t>(rows[4 * k + 1]);
        ASSERT_LT(a, b);
        auto& node = members[count + k];
        node = members[a];
        node.insert(node.end(), members[b].begin(), members[b].end());
        std::ranges::sort(node);
        EXPECT_EQ(rows[4 * k + 3], static_cast<double>(node.size()));
        merges.emplace_back(node, rows[4 * k + 2]);
    }
    // Same merges in the same order (SciPy renumbers nodes but keeps the order without ties).
    ASSERT_EQ(merges.size(), scipyMerges.size());
    for (std::size_t k = 0; k < merges.size(); ++k) {
        EXPECT_EQ(merges[k].first, scipyMerges[k].first) << "merge " << k;
        EXPECT_NEAR(merges[k].second, scipyMerges[k].second, 1e-12) << "merge " << k;
    }
}

TEST(AHCClustering, CutsAtTheDistanceOfTheCosineThreshold) {
    const AHCClustering ahc;
    const std::vector<std::vector<double>> orthogonal{{1, 0}, {0, 3}};
    // The merge lies at √2: threshold 0 cuts at √2 (at most, so they join), 0.1 at √1.8.
    EXPECT_EQ(ahc.cluster(orthogonal, 0.0), (std::vector<int>{0, 0}));
    EXPECT_EQ(ahc.cluster(orthogonal, 0.1), (std::vector<int>{0, 1}));
    EXPECT_EQ(ahc.cluster({{2, 2}, {1, 1}}, 0.5), (std::vector<int>{0, 0}));
    // Beyond the cosine range only exact duplicates (after normalising) merge; NaN joins all.
    EXPECT_EQ(ahc.cluster({{1, 0}, {1, 0.001}, {2, 0}}, 1.5), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(ahc.cluster(orthogonal, std::nan("")), (std::vector<int>{0, 0}));

    // The three groups of the SciPy data at 0.6 (cut 0.894): labels by first appearance.
    EXPECT_EQ(ahc.cluster(points, 0.6),
              (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(ahc.cluster(points, 0.999),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(AHCClustering, DegenerateInputsAndLinkageRefusals) {
    const AHCClustering ahc;
    EXPECT_TRUE(ahc.cluster({}, 0.6).empty());
    EXPECT_EQ(ahc.cluster({{}, {}}, 0.6), (std::vector<int>{0, 0}));
    EXPECT_EQ(ahc.cluster({{1, 2}}, 0.6), (std::vector<int>{0}));
    // A NaN distance fails the linkage, which leaves every embedding on its own.
    EXPECT_EQ(ahc.cluster({{1, 0}, {std::nan(""), 1}, {1, 0}}, 0.6), (std::vector<int>{0, 1, 2}));

    std::vector<double> data{1, 0, 0, 1, 1, 1};
    std::vector<double> out(8);
    EXPECT_EQ(fastcluster_centroid_linkage(nullptr, 3, 2, out.data(), 8), 1u);
    EXPECT_EQ(fastcluster_centroid_linkage(data.data(), 3, 2, nullptr, 8), 1u);
    EXPECT_EQ(fastcluster_centroid_linkage(data.data(), 0, 0, out.data(), 0), 0u);
    EXPECT_EQ(fastcluster_centroid_linkage(data.data(), 3, 0, out.data(), 8), 1u);
    EXPECT_EQ(fastcluster_centroid_linkage(data.data(), std::size_t{1} << 31, 2, out.data(), 8),
              2u);
    EXPECT_EQ(fastcluster_centroid_linkage(data.data(), 3, 2, out.data(), 7), 3u);
    EXPECT_EQ(fastcluster_centroid_linkage(data.data(), 1, 2, out.data(), 0), 0u);
    data[2] = std::nan("");
    EXPECT_EQ(fastcluster_centroid_linkage(data.data(), 3, 2, out.data(), 8), 5u);
}

}  // namespace ahc_clustering_test
