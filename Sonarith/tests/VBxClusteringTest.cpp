#include <gtest/gtest.h>

#include <cmath>

#include "Sonarith/Diarizer/Offline/VBxClustering.h"
#include "Support/LogCapture.h"

namespace vbx_clustering_test {

using namespace Sonarith;
using sonarith_test_support::LogCapture;

// Twelve 4-value rho vectors of three speakers, starting labels that misplace two of them, and
// the result of a direct numpy transcription of the VB formulas (Fa 0.5, Fb 1.2, smoothing 7).
const std::vector<std::vector<double>> vbxRho{
    {3.856808308249285, -5.645767139515524, -0.007922747512539408, -1.4481799940435836},
    {4.467394553575794, -5.3021729478870565, 1.602404655819369, -1.2953809155091236},
    {4.101245894831696, -3.8746733816581136, 1.2722821116016734, -1.539722200747074},
    {-1.0515697638990797, 0.0012257792243098864, -2.4919018310154195, -0.6795610171619098},
    {-1.1001455274841754, 0.3706565548410212, -4.749140212822971, -0.6972409412402701},
    {-0.1992674102557046, 0.03308568677318752, -3.96675889566862, 0.07221872857440464},
    {-3.9929559980248936, 7.46304448728983, -0.31614258139066986, -2.0401574628079664},
    {-1.5092695449330837, 7.206434941569277, 0.09575926190961626, -1.5663862607638368},
    {-1.7095262857226565, 6.603801186695462, 1.5760517592703174, -0.10733519869971042},
    {4.236890759782061, -4.22202349844917, 0.6717792535269237, -1.8762588711745543},
    {-0.4380519354006933, 0.03483640874502031, -4.211835387195986, -1.090111617659552},
    {-1.5471030283792735, 4.650883610523373, 1.0036730425860931, -0.3121669800871978},
};
const std::vector<int> vbxInitialLabels{0, 0, 0, 1, 1, 1, 2, 2, 2, 1, 1, 0};
const std::vector<double> vbxPsi{2.367150964124595, 2.3805585459231935, 1.9174446861322807,
                                 2.802699193207325};
const std::vector<std::vector<double>> vbxGamma{
    {0.9999994506387067, 5.493612930079848e-07, 1.838084444884253e-16},
    {0.9999999809800263, 1.901997351107025e-08, 1.5779108883840803e-16},
    {0.9999989736333368, 1.0263664247662129e-06, 2.383718346880404e-13},
    {1.8961397862138976e-05, 0.9998394999891678, 0.00014153861297011068},
    {1.4404871538431554e-07, 0.9999916579651751, 8.197986109493434e-06},
    {4.8569836039130585e-06, 0.999988431926224, 6.711090171903251e-06},
    {3.766181913429117e-19, 1.3973522127586e-07, 0.9999998602647788},
    {6.103357204861952e-16, 6.34969791400633e-07, 0.9999993650302081},
    {4.71080423017314e-15, 2.7234765739705956e-07, 0.9999997276523378},
    {0.9999989585494077, 1.0414505568718069e-06, 3.5306693122292315e-14},
    {3.0711126919750405e-06, 0.9999906900798116, 6.2388074966981326e-06},
    {4.4790465040870456e-11, 0.00010981872137325121, 0.9998901812338363},
};
const std::vector<double> vbxPi{0.3333353664490956, 0.33332698182772247, 0.333337651723182};
const std::vector<double> vbxElbos{-82.23621183494842, -74.3569159442762, -74.35685309387684,
                                   -74.35685309387512, -74.35685309387512};

OfflineDiarizerConfig vbxConfig(int iterations, double tolerance) {
    OfflineDiarizerConfig config;
    config.clustering.warmStartFa = 0.5;
    config.clustering.warmStartFb = 1.2;
    config.vbx.maxIterations = iterations;
    config.vbx.convergenceTolerance = tolerance;
    return config;
}

TEST(VBxClustering, RefinementMatchesTheReferenceTranscription) {
    const VBxClustering vbx(vbxConfig(6, 1e-12), vbxPsi);
    const VBxOutput output = vbx.refine(vbxRho, vbxInitialLabels);
    ASSERT_EQ(output.elbos.size(), vbxElbos.size());
    for (std::size_t i = 0; i < vbxElbos.size(); ++i)
        EXPECT_NEAR(output.elbos[i], vbxElbos[i], 1e-9 * std::fabs(vbxElbos[i]));
    for (std::size_t i = 1; i < output.elbos.size(); ++i)
        EXPECT_GE(output.elbos[i], output.elbos[i - 1] - 1e-12) << "bound decreased at " << i;
    ASSERT_EQ(output.gamma.size(), vbxGamma.size());
    for (std::size_t i = 0; i < vbxGamma.size(); ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(output.gamma[i][j], vbxGamma[i][j], 1e-9);
            sum += output.gamma[i][j];
        }
        EXPECT_NEAR(sum, 1, 1e-12);
    }
    for (std::size_t j = 0; j < 3; ++j)
        EXPECT_NEAR(output.pi[j], vbxPi[j], 1e-9);
    EXPECT_EQ(output.hardClusters,
              (std::vector<std::vector<int>>{{0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 1, 2}}));
    EXPECT_EQ(output.numClusters, 3);
    EXPECT_FALSE(output.wasAdjusted);
}

TEST(VBxClustering, StartingResponsibilitiesAndIterationLimit) {
    const std::vector<double> psi(2, 1.0);
    // One iteration: exactly one bound, no convergence test.
    const VBxClustering once(vbxConfig(1, 1e-4), psi);
    const std::vector<std::vector<double>> rho{{0.1, 0.2}, {0.3, -0.1}, {2, 2}};
    EXPECT_EQ(once.refine(rho, {0, 0, 1}).elbos.size(), 1u);

    // Labels {0, 5} are two clusters; 5 lands in column 1.
    const VBxOutput clamped = once.refine({{0.1, 0.2}, {0.3, -0.1}}, {0, 5});
    EXPECT_EQ(clamped.numClusters, 2);
    EXPECT_EQ(clamped.gamma.size(), 2u);
    EXPECT_EQ(clamped.hardClusters.front(), (std::vector<int>{0, 1}));

    // All labels equal: one cluster owning everything.
    const VBxOutput single = once.refine(rho, {4, 4, 4});
    EXPECT_EQ(single.pi, std::vector<double>{1.0});
    EXPECT_EQ(single.hardClusters.front(), (std::vector<int>{0, 0, 0}));
    for (const auto& row : single.gamma)
        EXPECT_EQ(row, std::vector<double>{1.0});

    EXPECT_EQ(once.refine({}, {}), VBxOutput{});
    EXPECT_EQ(once.refine({{}, {}}, {0, 1}), VBxOutput{});
}

TEST(VBxClustering, MismatchedPsiKeepsTheStartingLabelsAndSaysSo) {
    const LogCapture log({"OfflineVBx"});
    const VBxClustering vbx(vbxConfig(20, 1e-4), std::vector<double>(127, 1.0));
    const std::vector<std::vector<double>> rho(3, std::vector<double>(128, 0.5));
    const VBxOutput output = vbx.refine(rho, {0, 1, 1});
    EXPECT_TRUE(output.elbos.empty());
    EXPECT_EQ(output.hardClusters.front(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(output.gamma.front(), (std::vector<double>{1, 0}));
    EXPECT_EQ(output.pi, (std::vector<double>{0.5, 0.5}));
    EXPECT_TRUE(log.contains(AppLogger::Level::error,
                             "PLDA psi dimension (127) mismatches rho dimension (128)"));
}

TEST(VBxClustering, SpeakerCountBoundsHoldAfterRefinement) {
    // Six embeddings in two clear directions, all started in one cluster.
    const std::vector<std::vector<double>> embeddings{{1, 0.1}, {0.9, 0.1}, {1, 0},
                                                      {0, 1},   {0.1, 0.9}, {0.05, 1}};
    const std::vector<std::vector<double>> rho = embeddings;
    const VBxClustering vbx(vbxConfig(20, 1e-4), std::vector<double>(2, 1.0));
    const auto bounded = SpeakerCountConstraints::resolve(6, std::nullopt, 2, 4);
    const VBxOutput adjusted = vbx.cluster(rho, embeddings, {0, 0, 0, 0, 0, 0}, bounded);
    EXPECT_TRUE(adjusted.wasAdjusted);
    EXPECT_EQ(adjusted.originalClusterCount, 1);
    EXPECT_EQ(adjusted.numClusters, 2);
    EXPECT_EQ(adjusted.hardClusters.front(), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(adjusted.centroids.size(), 2u);

    // Started as two clusters, inside the bounds, but refinement gives every row the same label
    // (the rho vectors are one point): the bounds are checked on what comes out, so the
    // embeddings are re-clustered to two.
    const std::vector<std::vector<double>> onePoint(4, std::vector<double>{0.5, 0.5});
    const std::vector<std::vector<double>> twoDirections{{1, 0}, {1, 0.1}, {0, 1}, {0.1, 1}};
    const auto exactlyTwo = SpeakerCountConstraints::resolve(4, std::nullopt, 2, 2);
    const VBxOutput collapsed = vbx.refine(onePoint, {0, 0, 1, 1});
    EXPECT_EQ(collapsed.hardClusters.front(), (std::vector<int>{0, 0, 0, 0}));
    const VBxOutput restored = vbx.cluster(onePoint, twoDirections, {0, 0, 1, 1}, exactlyTwo);
    EXPECT_TRUE(restored.wasAdjusted);
    EXPECT_EQ(restored.originalClusterCount, 1);
    EXPECT_EQ(restored.hardClusters.front(), (std::vector<int>{0, 0, 1, 1}));

    // Two embeddings, one cluster, bounds resolved to exactly 2: one run gives each its own.
    const auto two = SpeakerCountConstraints::resolve(2, std::nullopt, 2, 2);
    const VBxOutput split = vbx.cluster({{1, 0}, {0.9, 0.1}}, {{1, 0}, {0.9, 0.1}}, {0, 0}, two);
    EXPECT_EQ(split.hardClusters.front(), (std::vector<int>{0, 1}));
    EXPECT_EQ(split.originalClusterCount, 1);

    // Inside the bounds nothing changes.
    const VBxOutput kept = vbx.cluster(rho, embeddings, {0, 0, 0, 1, 1, 1}, bounded);
    EXPECT_FALSE(kept.wasAdjusted);
    EXPECT_FALSE(kept.originalClusterCount);
}

TEST(VBxClustering, ChunkEmbeddingsNameSpeakersFromOne) {
    TimedEmbedding first;
    first.chunkIndex = 3;
    first.speakerIndex = 1;
    first.startTime = 6;
    first.endTime = 9.5;
    first.embedding256 = {0.5f};
    first.rho128 = {0.25};
    TimedEmbedding second = first;
    second.chunkIndex = 4;
    const auto chunks = VBxClustering::makeChunkEmbeddings({first, second, first}, {0, 2});
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], (ChunkEmbedding{"S1", 3, 1, 6, 9.5, {0.5f}, {0.25}}));
    EXPECT_EQ(chunks[1].speakerId, "S3");
    EXPECT_EQ(chunks[1].chunkIndex, 4);
}

}  // namespace vbx_clustering_test
