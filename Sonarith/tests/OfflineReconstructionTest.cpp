#include <gtest/gtest.h>

#include <cmath>

#include "Sonarith/Diarizer/Offline/OfflineReconstruction.h"
#include "Support/LogCapture.h"

namespace offline_reconstruction_test {

using namespace Sonarith;
using sonarith_test_support::LogCapture;

struct Turn {
    std::string speaker;
    float start, end;
    bool operator==(const Turn&) const = default;
};

std::vector<Turn> turns(const std::vector<TimedSpeakerSegment>& segments) {
    std::vector<Turn> result;
    for (const auto& segment : segments)
        result.push_back({segment.speakerId, segment.startTimeSeconds, segment.endTimeSeconds});
    return result;
}

OfflineReconstruction reconstruction(OfflineDiarizerConfig config = {}) {
    return OfflineReconstruction(config, AppLogger("OfflineReconstruction"));
}

// Windows of `frames` frames at 1 s, each slot's weight per frame given as rows.
SegmentationOutput windows(std::vector<std::vector<std::vector<float>>> weights,
                           std::vector<double> offsets, double frameDuration = 1.0) {
    SegmentationOutput output;
    output.numChunks = static_cast<int>(weights.size());
    output.numFrames = static_cast<int>(weights.front().size());
    output.numSpeakers = 3;
    output.speakerWeights = std::move(weights);
    output.chunkOffsets = std::move(offsets);
    output.frameDuration = frameDuration;
    return output;
}

TEST(OfflineReconstruction, WorkedExampleOfTwoOverlappingWindows) {
    const LogCapture log({"OfflineReconstruction"});
    const auto segmentation = windows({{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                                       {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}},
                                      {0, 2});
    const std::vector<std::vector<double>> centroids{{1, 0}, {0, 1}};
    const auto segments =
        reconstruction().reconstruct(segmentation, {{0, -2, -2}, {0, 1, -2}}, centroids);
    EXPECT_EQ(turns(segments), (std::vector<Turn>{{"S1", 0, 4}, {"S2", 4, 6}}));
    EXPECT_EQ(segments[0].qualityScore, 1.0f);
    EXPECT_EQ(segments[1].embedding, (std::vector<float>{0, 1}));
    EXPECT_TRUE(log.contains(AppLogger::Level::debug, "Speaker-count histogram 1:6"));
    EXPECT_EQ(OfflineReconstruction::speakerDatabase(segments),
              (std::map<std::string, std::vector<float>>{{"S1", {1, 0}}, {"S2", {0, 1}}}));

    // A missing offset places the window at index × window duration (here 2 s).
    OfflineDiarizerConfig config;
    config.segmentation.windowDurationSeconds = 2;
    auto noOffset = segmentation;
    noOffset.chunkOffsets = {0};
    EXPECT_EQ(
        turns(reconstruction(config).reconstruct(noOffset, {{0, -2, -2}, {0, 1, -2}}, centroids)),
        turns(segments));
}

TEST(OfflineReconstruction, SpeakerCountsRoundHalvesToEvenAndRankBySums) {
    const std::vector<std::vector<double>> three{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Two windows over the same 3 frames: per-frame weight sums over both decide the count.
    // Frame sums 1+2 → 1.5 → 2 speakers; 1+0 → 0.5 → 0; 3+2 → 2.5 → 2.
    const auto segmentation =
        windows({{{1, 0, 0}, {1, 0, 0}, {1, 1, 1}}, {{1, 1, 0}, {0, 0, 0}, {1, 1, 0}}}, {0, 0});
    OfflineDiarizerConfig config;
    config.embedding.minSegmentDurationSeconds = 0;
    config.postProcessing.exclusiveSegments = false;
    const auto segments =
        reconstruction(config).reconstruct(segmentation, {{0, 1, 2}, {0, 1, 2}}, three);
    // Frame 0: S1 (2 votes) and S2; frame 1: nobody; frame 2: S1 (sum 2) and S2 (sum 2) before
    // S3 (sum 1), the lower index first on equal sums.
    EXPECT_EQ(turns(segments),
              (std::vector<Turn>{{"S1", 0, 1}, {"S2", 0, 1}, {"S1", 2, 3}, {"S2", 2, 3}}));

    // Two slots of one window on one cluster: two speakers but one voted cluster, so the second
    // pick is the lowest cluster without votes.
    const auto doubled = windows({{{1, 1, 0}, {1, 1, 0}}}, {0});
    EXPECT_EQ(turns(reconstruction(config).reconstruct(doubled, {{1, 1, -2}}, three)),
              (std::vector<Turn>{{"S1", 0, 2}, {"S2", 0, 2}}));
}

TEST(OfflineReconstruction, GapsMinimumLengthAndExclusivity) {
    const auto recon = reconstruction();
    auto segment = [](const char* speaker, float start, float end, float quality = 1) {
        return TimedSpeakerSegment(speaker, {}, start, end, quality);
    };
    EXPECT_EQ(turns(recon.mergeGaps({segment("S1", 0, 2), segment("S1", 2.05f, 4)})),
              (std::vector<Turn>{{"S1", 0, 4}}));
    EXPECT_EQ(turns(recon.mergeGaps({segment("S1", 0, 2), segment("S1", 2.2f, 4)})),
              (std::vector<Turn>{{"S1", 0, 2}, {"S1", 2.2f, 4}}));
    // A gap equal to the threshold after the 32-bit times are widened merges.
    const float end = 1.0f;
    const float start = static_cast<float>(static_cast<double>(end) + 0.1);
    if (static_cast<double>(start) - static_cast<double>(end) <= 0.1)
        EXPECT_EQ(recon.mergeGaps({segment("S1", 0, end), segment("S1", start, 3)}).size(), 1u);
    // Only start-order neighbours merge; the merged quality weighs by duration.
    EXPECT_EQ(
        recon.mergeGaps({segment("S1", 0, 2), segment("S2", 1, 3), segment("S1", 2, 4)}).size(),
        3u);
    const auto weighted = recon.mergeGaps({segment("S1", 0, 3, 1.0f), segment("S1", 3, 4, 0.2f)});
    EXPECT_FLOAT_EQ(weighted.front().qualityScore, 0.8f);

    EXPECT_EQ(
        turns(recon.applyMinimumAndExclusivity({segment("S1", 2, 3), segment("S2", 4, 4.99f)})),
        (std::vector<Turn>{{"S1", 2, 3}}));
    const auto exclusive = recon.applyMinimumAndExclusivity(
        {segment("S1", 0, 5, 0.8f), segment("S2", 3, 8, 0.9f), segment("S3", 1, 4)});
    EXPECT_EQ(turns(exclusive), (std::vector<Turn>{{"S1", 0, 5}, {"S2", 5, 8}}));
    EXPECT_NEAR(exclusive[1].qualityScore, 0.54f, 1e-6);
}

TEST(OfflineReconstruction, ZeroVoteRunsAreReembeddedFromTheirLength) {
    // Frames of 0.1 s; slot 0 of cluster 0 speaks in frames 0 to 9, an unassigned slot then
    // speaks alone for `run` frames, and cluster 1 after it.
    auto zeroVoteRecording = [](int run) {
        std::vector<std::vector<float>> frames;
        for (int f = 0; f < 10; ++f)
            frames.push_back({1, 0, 0});
        for (int f = 0; f < run; ++f)
            frames.push_back({0, 0, 1});
        for (int f = 0; f < 10; ++f)
            frames.push_back({0, 1, 0});
        return windows({frames}, {0}, 0.1);
    };
    OfflineDiarizerConfig config;
    config.zeroVoteReembed.enabled = true;
    config.embedding.minSegmentDurationSeconds = 0;
    config.postProcessing.minGapDurationSeconds = 0;
    const std::vector<std::vector<double>> centroids{{1, 0}, {0, 1}};
    std::vector<std::pair<double, double>> asked;
    auto reembed = [&](double start, double end) -> std::optional<std::vector<float>> {
        asked.emplace_back(start, end);
        return std::vector<float>{0.1f, 0.9f};
    };
    const LogCapture log({"OfflineReconstruction"});
    const auto recon = reconstruction(config);
    const auto shortRun = recon.reconstruct(zeroVoteRecording(3), {{0, 1, -2}}, centroids, reembed);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(shortRun.front().endTimeSeconds, 1.3f);  // the run stays with the tie-break S1

    const auto longRun = recon.reconstruct(zeroVoteRecording(4), {{0, 1, -2}}, centroids, reembed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NEAR(asked[0].first, 1.0, 1e-9);
    EXPECT_NEAR(asked[0].second, 1.4, 1e-9);
    EXPECT_EQ(turns(longRun), (std::vector<Turn>{{"S1", 0, 1}, {"S2", 1, 2.4f}}));
    EXPECT_TRUE(
        log.contains(AppLogger::Level::info,
                     "Zero-vote re-embed [1.00s–1.40s]: assigned S2 (cosines [0.110, 0.994])"));

    // An embedding with a NaN keeps the tie-break and says so.
    const auto failed =
        recon.reconstruct(zeroVoteRecording(4), {{0, 1, -2}}, centroids, [](double, double) {
            return std::optional<std::vector<float>>{{NAN, 1}};
        });
    EXPECT_EQ(failed.front().endTimeSeconds, 1.4f);
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             "Zero-vote re-embed [1.00s–1.40s]: embedding failed; keeping "
                             "tie-break assignment"));
}

TEST(OfflineReconstruction, DegenerateInputs) {
    const auto recon = reconstruction();
    auto segmentation = windows({{{1, 0, 0}, {1, 0, 0}}}, {0});
    auto noChunks = segmentation;
    noChunks.numChunks = 0;
    auto noFrames = segmentation;
    noFrames.numFrames = 0;
    auto noDuration = segmentation;
    noDuration.frameDuration = 0;
    for (const auto& input : {noChunks, noFrames, noDuration})
        EXPECT_TRUE(recon.reconstruct(input, {{0, -2, -2}}, {{1}}).empty());
    // No centroids: "S1" still comes out, with an empty embedding.
    const auto bare = recon.reconstruct(segmentation, {{0, -2, -2}}, {});
    EXPECT_EQ(turns(bare), (std::vector<Turn>{{"S1", 0, 2}}));
    EXPECT_TRUE(bare.front().embedding.empty());
    // Averages per speaker.
    EXPECT_EQ(OfflineReconstruction::speakerDatabase({TimedSpeakerSegment("S1", {1, 2}, 0, 1, 1),
                                                      TimedSpeakerSegment("S1", {3, 4}, 2, 3, 1)}),
              (std::map<std::string, std::vector<float>>{{"S1", {2, 3}}}));
    EXPECT_TRUE(OfflineReconstruction::speakerDatabase({}).empty());
}

}  // namespace offline_reconstruction_test
