#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerConfig.h"

namespace offline_diarizer_config_test {

using namespace Sonarith;
using Kind = OfflineDiarizationError::Kind;

struct RuleCase {
    const char* name;
    std::function<void(OfflineDiarizerConfig&)> change;
    Kind kind;
    const char* description;  // empty: the configuration passes
};

TEST(OfflineDiarizerConfig, ValidationReportsTheFirstBrokenRuleInOrder) {
    const double nan = std::nan("");
    const RuleCase cases[] = {
        {"defaults", [](auto&) {}, Kind::invalidConfiguration, ""},
        {"threshold at sqrt 2", [](auto& c) { c.clustering.threshold = 1.4142135623730951; },
         Kind::invalidConfiguration, ""},
        {"threshold 0", [](auto& c) { c.clustering.threshold = 0; }, Kind::invalidConfiguration,
         "Invalid configuration: clustering.threshold must be within (0, sqrt(2)], got 0.0"},
        {"threshold 2", [](auto& c) { c.clustering.threshold = 2; }, Kind::invalidConfiguration,
         "Invalid configuration: clustering.threshold must be within (0, sqrt(2)], got 2.0"},
        {"threshold NaN", [&](auto& c) { c.clustering.threshold = nan; },
         Kind::invalidConfiguration,
         "Invalid configuration: clustering.threshold must be within (0, sqrt(2)], got nan"},
        {"threshold before batch size",
         [](auto& c) {
             c.clustering.threshold = 1.5;
             c.embedding.batchSize = 0;
         },
         Kind::invalidConfiguration,
         "Invalid configuration: clustering.threshold must be within (0, sqrt(2)], got 1.5"},
        {"Fa 0", [](auto& c) { c.clustering.warmStartFa = 0; }, Kind::invalidConfiguration,
         "Invalid configuration: clustering warm-start Fa/Fb must be positive (Fa=0.0, Fb=0.8)"},
        {"window 0", [](auto& c) { c.segmentation.windowDurationSeconds = 0; },
         Kind::invalidConfiguration,
         "Invalid configuration: segmentation.windowDurationSeconds must be positive, got 0.0"},
        {"window infinite", [](auto& c) { c.segmentation.windowDurationSeconds = INFINITY; },
         Kind::invalidConfiguration,
         "Invalid configuration: segmentation.windowDurationSeconds × sampleRate must be at most "
         "2147483647 samples, got inf"},
        {"rate 0", [](auto& c) { c.segmentation.sampleRate = 0; }, Kind::invalidConfiguration,
         "Invalid configuration: sampleRate must be positive"},
        {"step 1", [](auto& c) { c.segmentation.stepRatio = 1.0; }, Kind::invalidConfiguration, ""},
        {"step 0", [](auto& c) { c.segmentation.stepRatio = 0.0; }, Kind::invalidConfiguration,
         "Invalid configuration: segmentation.stepRatio must be within (0, 1], got 0.0"},
        {"batch 0", [](auto& c) { c.embedding.batchSize = 0; }, Kind::invalidBatchSize,
         "Invalid batch size: embeddingBatchSize must be > 0"},
        {"batch 33", [](auto& c) { c.embedding.batchSize = 33; }, Kind::invalidBatchSize,
         "Invalid batch size: embeddingBatchSize must be <= 32 to fit PLDA batch limits"},
        {"batch 32", [](auto& c) { c.embedding.batchSize = 32; }, Kind::invalidBatchSize, ""},
        {"iterations 0", [](auto& c) { c.vbx.maxIterations = 0; }, Kind::invalidConfiguration,
         "Invalid configuration: maxVBxIterations must be > 0, got 0"},
        {"tolerance NaN", [&](auto& c) { c.vbx.convergenceTolerance = nan; },
         Kind::invalidConfiguration,
         "Invalid configuration: convergenceTolerance must be positive"},
        {"segment duration", [](auto& c) { c.embedding.minSegmentDurationSeconds = -1; },
         Kind::invalidConfiguration,
         "Invalid configuration: embedding.minSegmentDuration must be >= 0"},
        {"gap", [](auto& c) { c.postProcessing.minGapDurationSeconds = -0.1; },
         Kind::invalidConfiguration, "Invalid configuration: minGapDuration must be >= 0"},
        {"re-embed", [](auto& c) { c.zeroVoteReembed.minDurationSeconds = -0.5; },
         Kind::invalidConfiguration,
         "Invalid configuration: zeroVoteReembed.minDurationSeconds must be >= 0, got -0.5"},
        {"on", [](auto& c) { c.segmentation.minDurationOn = -1; }, Kind::invalidConfiguration,
         "Invalid configuration: segmentation.minDurationOn must be >= 0"},
        {"off", [](auto& c) { c.segmentation.minDurationOff = -1; }, Kind::invalidConfiguration,
         "Invalid configuration: segmentation.minDurationOff must be >= 0"},
        {"onset", [](auto& c) { c.segmentation.speechOnsetThreshold = 1.5f; },
         Kind::invalidConfiguration,
         "Invalid configuration: speechOnsetThreshold must be within [0, 1], got 1.5"},
        {"offset equal", [](auto& c) { c.segmentation.speechOffsetThreshold = 0.5f; },
         Kind::invalidConfiguration, ""},
        {"offset above onset", [](auto& c) { c.segmentation.speechOffsetThreshold = 0.6f; },
         Kind::invalidConfiguration,
         "Invalid configuration: speechOffsetThreshold must be within [0, speechOnsetThreshold], "
         "got 0.6"},
    };
    for (const auto& testCase : cases) {
        OfflineDiarizerConfig config;
        testCase.change(config);
        const OfflineDiarizerConfig before = config;
        if (std::string(testCase.description).empty()) {
            EXPECT_NO_THROW(config.validate()) << testCase.name;
            continue;
        }
        try {
            config.validate();
            ADD_FAILURE() << testCase.name << " passed";
        } catch (const OfflineDiarizationError& error) {
            EXPECT_EQ(error.kind(), testCase.kind) << testCase.name;
            EXPECT_EQ(error.errorDescription(), testCase.description) << testCase.name;
        }
        EXPECT_EQ(config.segmentation, before.segmentation) << testCase.name;
    }
}

TEST(OfflineDiarizerConfig, DerivedSizesAndSpeakerCountCopies) {
    OfflineDiarizerConfig config;
    EXPECT_EQ(config.segmentation.windowSamples(), 160000);
    EXPECT_EQ(config.segmentation.stepSamples(), 32000);
    config.segmentation.stepRatio = 1e-9;
    EXPECT_EQ(config.segmentation.stepSamples(), 1);

    config.clustering.minSpeakers = 2;
    config.clustering.maxSpeakers = 5;
    const auto counted = config.withSpeakerCount(3);
    EXPECT_EQ(counted.clustering.numSpeakers, 3);
    EXPECT_FALSE(counted.clustering.minSpeakers || counted.clustering.maxSpeakers);
    const auto bounded = counted.withSpeakers(2, std::nullopt);
    EXPECT_EQ(bounded.clustering.minSpeakers, 2);
    EXPECT_FALSE(bounded.clustering.maxSpeakers || bounded.clustering.numSpeakers);
    EXPECT_EQ(bounded.segmentation, config.segmentation);

    EXPECT_EQ(OfflineDiarizationError::noSpeechDetected().errorDescription(),
              "No speech detected in audio");
    EXPECT_EQ(OfflineDiarizationError::exportFailed("disk").errorDescription(),
              "Failed to export data: disk");
    EXPECT_EQ(OfflineDiarizationError::modelNotLoaded("offline-diarizer").message(),
              "offline-diarizer");
}

}  // namespace offline_diarizer_config_test
