#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Sonarith/Diarizer/Online/SpeakerUtilities.h"
#include "Sonarith/tests/Support/LogCapture.h"

namespace speaker_utilities_test {

using namespace Sonarith;
using Level = AppLogger::Level;
using Config = SpeakerUtilities::AssignmentConfig;
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(SpeakerUtilities, CosineDistanceClampsAndRefusesUnusableInput) {
    const struct {
        std::vector<float> a, b;
        float distance;
    } cases[] = {{{1, 0}, {0, 1}, 1},
                 {{1, 0}, {1, 0}, 0},
                 {{1, 0}, {-1, 0}, 2},
                 {{3, 4}, {6, 8}, 0},
                 {{1, 0}, {1, 1}, 1 - std::sqrt(0.5f)}};
    for (const auto& item : cases)
        EXPECT_NEAR(SpeakerUtilities::cosineDistance(item.a, item.b), item.distance, 1e-6);

    sonarith_test_support::LogCapture log({"SpeakerUtilities"});
    EXPECT_EQ(SpeakerUtilities::cosineDistance({}, {}), inf);
    EXPECT_TRUE(log.contains(Level::error, "Invalid embeddings: a.count=0, b.count=0"));
    EXPECT_EQ(SpeakerUtilities::cosineDistance({1, 0}, {1, 0, 0}), inf);
    EXPECT_EQ(SpeakerUtilities::cosineDistance({0, 0}, {1, 0}), inf);
    EXPECT_TRUE(log.contains(Level::warning, "Zero magnitude embedding detected"));
}

TEST(SpeakerUtilities, ValidationRejectsEmptyWeakAndNonFinite) {
    sonarith_test_support::LogCapture log({"SpeakerUtilities"});
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding({}, 0.1f));
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding({0.05f, 0.05f}, 0.1f));
    EXPECT_TRUE(log.contains(Level::warning, "Low magnitude embedding: 0.0707"));
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding({0.1f}, 0.1f));  // equal is not enough
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding({1, inf}, 0.1f));
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding({1, std::nanf("")}, 0.1f));
    EXPECT_TRUE(SpeakerUtilities::validateEmbedding({1, 0}, 0.1f));
}

TEST(SpeakerUtilities, AssignmentDecisionsFollowTheTableInOrder) {
    const struct {
        float distance, duration;
        bool assign, update;
        const char* reason;
    } cases[] = {{0.1f, 0.5f, true, false, "Very high confidence match"},
                 {0.1f, 4.0f, true, true, "Very high confidence match"},
                 {0.3f, 5.0f, true, true, "Sufficient confidence and duration"},
                 {0.45f, 5.0f, true, true, "Sufficient confidence and duration"},
                 {0.5f, 5.0f, true, false, "Sufficient confidence and duration"},
                 {0.65f, 5.0f, false, false, "Distance too far"},
                 {0.4f, 0.5f, false, false, "Duration too short"}};
    for (const auto& item : cases) {
        const auto decision = SpeakerUtilities::makeAssignmentDecision(item.distance, item.duration,
                                                                       Config::defaultConfig);
        EXPECT_EQ(decision.shouldAssign, item.assign) << item.distance << " " << item.duration;
        EXPECT_EQ(decision.shouldUpdate, item.update) << item.distance << " " << item.duration;
        EXPECT_EQ(decision.reason, item.reason);
        EXPECT_FLOAT_EQ(decision.confidence, 1 - item.distance);
    }
    EXPECT_EQ(SpeakerUtilities::makeAssignmentDecision(0.6f, 5, Config::strictConfig).reason,
              "Distance too far");
}

TEST(SpeakerUtilities, CreationNeedsDurationAndAGoodEmbedding) {
    const auto tooShort =
        SpeakerUtilities::createSpeaker("9", std::nullopt, 3.9f, {1, 0}, Config::defaultConfig);
    ASSERT_TRUE(std::holds_alternative<SpeakerUtilities::Failure>(tooShort));
    EXPECT_EQ(std::get<SpeakerUtilities::Failure>(tooShort).reason, "Duration 3.9 < minimum 4.0");
    const auto weak =
        SpeakerUtilities::createSpeaker("9", std::nullopt, 5, {0.01f, 0}, Config::defaultConfig);
    EXPECT_EQ(std::get<SpeakerUtilities::Failure>(weak).reason,
              "Invalid embedding: failed quality checks");

    sonarith_test_support::LogCapture log({"SpeakerUtilities"});
    EXPECT_FALSE(SpeakerUtilities::createSpeakerIfValid("9", std::nullopt, 1, {1, 0},
                                                        Config::defaultConfig));
    EXPECT_TRUE(log.contains(Level::error, "Failed to create speaker: Duration 1.0 < minimum 4.0"));
    const auto made =
        SpeakerUtilities::createSpeakerIfValid("9", std::nullopt, 5, {0, 3}, Config::defaultConfig);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Speaker 9");
    EXPECT_EQ(made->currentEmbedding, (std::vector<float>{0, 1}));
    EXPECT_FALSE(made->isPermanent);
}

TEST(SpeakerUtilities, HistoryBookkeepingAndAveraging) {
    std::vector<RawEmbedding> full;
    for (int i = 0; i < 50; ++i)
        full.emplace_back(TessaronCore::UUID::random(), std::vector<float>{1, 0},
                          SpeakerClock::now());
    const auto capped = SpeakerUtilities::addRawEmbedding(full, TessaronCore::UUID::random(),
                                                          {0, 1}, SpeakerClock::now(), 50);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->rawEmbeddings.size(), 50u);
    EXPECT_EQ(capped->rawEmbeddings.front().segmentId, full[1].segmentId);

    const auto first = SpeakerUtilities::addRawEmbedding({}, TessaronCore::UUID::random(), {2, 0},
                                                         SpeakerClock::now(), 50);
    EXPECT_EQ(first->rawEmbeddings.size(), 1u);
    EXPECT_FALSE(first->shouldRecalculate);
    const auto third = SpeakerUtilities::addRawEmbedding(
        {full[0], full[1]}, TessaronCore::UUID::random(), {2, 0}, SpeakerClock::now(), 50);
    EXPECT_TRUE(third->shouldRecalculate);
    EXPECT_FALSE(SpeakerUtilities::addRawEmbedding({}, TessaronCore::UUID::random(), {0, 0},
                                                   SpeakerClock::now(), 50));

    const auto removal = SpeakerUtilities::removeRawEmbedding(full[3].segmentId, full);
    EXPECT_EQ(removal.removed->segmentId, full[3].segmentId);
    EXPECT_EQ(removal.rawEmbeddings.size(), 49u);
    EXPECT_TRUE(removal.shouldRecalculate);

    const auto average = SpeakerUtilities::averageEmbeddings({{1, 0}, {0, 1}});
    ASSERT_TRUE(average);
    EXPECT_NEAR((*average)[0], 0.70710678f, 1e-6);
    EXPECT_NEAR((*average)[1], 0.70710678f, 1e-6);
    EXPECT_EQ(SpeakerUtilities::averageEmbeddings({{1, 0}, {1, 0, 0}}), (std::vector<float>{1, 0}));
    EXPECT_FALSE(SpeakerUtilities::averageEmbeddings({}));

    const auto update = SpeakerUtilities::updateSpeakerEmbedding(
        {1, 0}, {}, {0, 1}, TessaronCore::UUID::random(), 2, 3, 0.9f, 1);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->updatedDuration, 5);
    EXPECT_EQ(update->updatedRawEmbeddings.size(), 1u);
    const float norm = std::sqrt(0.81f + 0.01f);
    EXPECT_NEAR((*update->updatedMainEmbedding)[0], 0.9f / norm, 1e-6);
    EXPECT_FALSE(SpeakerUtilities::updateSpeakerEmbedding(
        {1, 0}, {}, {0, 1}, TessaronCore::UUID::random(), 2, 0.5f, 0.9f, 1));
}

}  // namespace speaker_utilities_test
