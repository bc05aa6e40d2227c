#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Sonarith/Diarizer/Online/SpeakerManager.h"
#include "Sonarith/Diarizer/Online/SpeakerUtilities.h"
#include "Sonarith/tests/Support/LogCapture.h"

namespace speaker_manager_test {

using namespace Sonarith;
using Level = AppLogger::Level;
using Mode = SpeakerInitializationMode;

// Unit vector along axis `axis` of 256.
std::vector<float> axisVector(std::size_t axis) {
    std::vector<float> v(256, 0);
    v[axis] = 1;
    return v;
}

// A unit vector at cosine distance `distance` from axisVector(0), in the plane of axes 0 and 1.
std::vector<float> atDistance(float distance) {
    std::vector<float> v(256, 0);
    const float similarity = 1 - distance;
    v[0] = similarity;
    v[1] = std::sqrt(1 - similarity * similarity);
    return v;
}

SpeakerManager sessionDatabase() {
    return SpeakerManager(0.76f, 0.56f, 1.0f, 2.0f);
}

Speaker known(const std::string& id, std::size_t axis, bool permanent = false) {
    Speaker speaker(id, id, axisVector(axis), 0);
    speaker.isPermanent = permanent;
    return speaker;
}

TEST(SpeakerManager, AssignsNewAndReturningVoicesAtTheThresholds) {
    sonarith_test_support::LogCapture log({"SpeakerManager"});
    SpeakerManager database = sessionDatabase();
    const auto first = database.assignSpeaker(axisVector(0), 1.5f);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, "1");
    EXPECT_EQ(first->name, "Speaker 1");
    EXPECT_TRUE(log.contains(Level::info, "Created new speaker 1 (distance to closest: inf)"));
    EXPECT_EQ(database.nextSpeakerId(), 2);
    EXPECT_EQ(database.highestSpeakerId(), 1);

    const auto again = database.assignSpeaker(axisVector(0), 2.0f);
    EXPECT_EQ(again->id, "1");
    EXPECT_EQ(again->rawEmbeddings.size(), 2u);
    EXPECT_EQ(again->updateCount, 2);
    EXPECT_FLOAT_EQ(again->duration, 3.5f);

    // Between the two thresholds: assigned, only duration and time change.
    const auto farther = database.assignSpeaker(atDistance(0.7f), 1.0f);
    EXPECT_EQ(farther->id, "1");
    EXPECT_EQ(farther->updateCount, 2);
    EXPECT_EQ(farther->currentEmbedding, again->currentEmbedding);
    EXPECT_FLOAT_EQ(farther->duration, 4.5f);

    EXPECT_FALSE(database.assignSpeaker(std::vector<float>(255, 1), 3));
    EXPECT_TRUE(log.contains(Level::error, "Invalid embedding size: 255"));
}

TEST(SpeakerManager, ThresholdBoundariesAndTheLeastSpeech) {
    SpeakerManager database = sessionDatabase();
    database.assignSpeaker(axisVector(0), 1);
    const std::vector<float> edge = atDistance(0.5f);
    const float distance = SpeakerUtilities::cosineDistance(edge, axisVector(0));
    // Strictly below is needed to assign; at most is enough to find.
    database.speakerThreshold = distance;
    EXPECT_EQ(database.findSpeaker(edge).first, "1");
    EXPECT_FALSE(database.assignSpeaker(edge, 0.99f));
    EXPECT_EQ(database.speakerCount(), 1u);
    EXPECT_EQ(database.assignSpeaker(edge, 1.0f)->id, "2");

    const auto matches = database.findMatchingSpeakers(axisVector(0), 2.0f);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].first, "1");
}

TEST(SpeakerManager, SeedingMovesTheCounterPastEveryStoredIdentifier) {
    const struct {
        const char* name;
        std::vector<std::string> before;  // assigned or kept before the seeding
        std::vector<std::string> seeded;
        Mode mode;
        std::int64_t next;
    } cases[] = {
        {"new numeric ids", {}, {"2", "5"}, Mode::skip, 6},
        {"names only", {}, {"Ada", "Bo"}, Mode::skip, 1},
        // The seeded list alone would point the counter at "1", which is stored already.
        {"names over a stored speaker", {"1"}, {"Ada"}, Mode::skip, 2},
        {"skipped ids still count as taken", {"1", "2", "3"}, {"2"}, Mode::skip, 4},
    };
    for (const auto& item : cases) {
        SpeakerManager database = sessionDatabase();
        for (std::size_t i = 0; i < item.before.size(); ++i)
            database.assignSpeaker(axisVector(10 + i), 2);
        std::vector<Speaker> seeds;
        for (std::size_t i = 0; i < item.seeded.size(); ++i)
            seeds.push_back(known(item.seeded[i], 20 + i));
        database.initializeKnownSpeakers(seeds, item.mode, true);
        EXPECT_EQ(database.nextSpeakerId(), item.next) << item.name;
        // A new voice never overwrites a stored one.
        const std::size_t count = database.speakerCount();
        const auto created = database.assignSpeaker(axisVector(100), 2);
        ASSERT_TRUE(created) << item.name;
        EXPECT_EQ(database.speakerCount(), count + 1) << item.name;
    }

    // Identifiers brought in by upserts: numeric ones raise the counter, others do not.
    SpeakerManager upserted = sessionDatabase();
    upserted.upsertSpeaker("7", std::nullopt, axisVector(1), 0, {}, 1, std::nullopt, std::nullopt,
                           true);
    upserted.upsertSpeaker("Ada", std::nullopt, axisVector(2), 0, {}, 1, std::nullopt, std::nullopt,
                           true);
    EXPECT_EQ(upserted.assignSpeaker(axisVector(3), 2)->id, "8");
    upserted.upsertSpeaker("7", "Seven", axisVector(4), 3, {}, 2, std::nullopt, std::nullopt,
                           false);
    EXPECT_TRUE(upserted.getSpeaker("7")->isPermanent);
    EXPECT_EQ(upserted.getSpeaker("7")->name, "Seven");

    // A reset keeping a permanent "3" hands out 4 next.
    upserted.upsertSpeaker("3", std::nullopt, axisVector(5), 0, {}, 1, std::nullopt, std::nullopt,
                           true);
    upserted.reset(true);
    EXPECT_EQ(upserted.speakerIds(), (std::vector<std::string>{"3", "7", "Ada"}));
    EXPECT_EQ(upserted.nextSpeakerId(), 8);
}

TEST(SpeakerManager, SeedingModesMeetStoredAndPermanentSpeakers) {
    sonarith_test_support::LogCapture log({"SpeakerManager"});
    SpeakerManager database = sessionDatabase();
    database.initializeKnownSpeakers({known("1", 1), known("2", 2, true)}, Mode::skip, true);

    Speaker renamed = known("1", 3);
    renamed.name = "Renamed";
    renamed.duration = 4;
    database.initializeKnownSpeakers({renamed, known("2", 4)}, Mode::merge, true);
    EXPECT_EQ(database.getSpeaker("1")->name, "Renamed");
    EXPECT_EQ(database.getSpeaker("1")->updateCount, 2);
    EXPECT_EQ(database.getSpeaker("2")->currentEmbedding, axisVector(2));
    EXPECT_TRUE(log.contains(Level::warning,
                             "Failed to merge Speaker 2 into Speaker 2 because "
                             "the existing speaker is permanent. Skipping"));

    database.initializeKnownSpeakers({known("2", 5)}, Mode::overwrite, false);
    EXPECT_EQ(database.getSpeaker("2")->currentEmbedding, axisVector(5));

    Speaker shortOne("9", "9", std::vector<float>(10, 1), 0);
    database.initializeKnownSpeakers({shortOne}, Mode::reset, false);
    EXPECT_EQ(database.speakerCount(), 0u);
    EXPECT_TRUE(log.contains(Level::warning, "Skipping speaker 9 - invalid embedding size: 10"));
}

TEST(SpeakerManager, MergingPairsAndRemovalHonourPermanence) {
    SpeakerManager database = sessionDatabase();
    database.upsertSpeaker(known("A", 0, true));
    database.upsertSpeaker(Speaker("B", "B", atDistance(0.1f), 2));
    database.upsertSpeaker(Speaker("C", "C", axisVector(7), 1));
    const auto pairs = database.findMergeablePairs(0.5f, true);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"B", "A"}));

    database.mergeSpeaker("A", "B", std::nullopt, true);
    EXPECT_TRUE(database.hasSpeaker("A"));
    database.mergeSpeaker("B", "A", std::nullopt, true);
    EXPECT_FALSE(database.hasSpeaker("B"));
    EXPECT_FLOAT_EQ(database.getSpeaker("A")->duration, 2);
    EXPECT_TRUE(database.getSpeaker("A")->isPermanent);

    database.removeSpeaker("A", true);
    EXPECT_TRUE(database.hasSpeaker("A"));
    database.removeInactiveSpeakers(0.0, false);
    EXPECT_EQ(database.speakerCount(), 0u);
}

TEST(SpeakerManager, ReassignsSegmentsAndReportsStatistics) {
    sonarith_test_support::LogCapture log({"SpeakerManager"});
    SpeakerManager database = sessionDatabase();
    database.assignSpeaker(axisVector(0), 2);
    database.assignSpeaker(axisVector(1), 2);
    const TessaronCore::UUID segment = database.getSpeaker("1")->rawEmbeddings[0].segmentId;
    EXPECT_TRUE(database.reassignSegment(segment, "1", "2"));
    EXPECT_TRUE(database.getSpeaker("1")->rawEmbeddings.empty());
    EXPECT_EQ(database.getSpeaker("2")->rawEmbeddings.size(), 2u);
    EXPECT_FALSE(database.reassignSegment(segment, "1", "2"));
    EXPECT_FALSE(database.reassignSegment(segment, "1", "9"));

    database.upsertSpeaker("10", std::nullopt, axisVector(2), 0, {}, 30, std::nullopt, std::nullopt,
                           false);
    EXPECT_EQ(database.speakerIds(), (std::vector<std::string>{"1", "10", "2"}));
    database.removeSpeaker("1", false);
    database.upsertSpeaker("2", std::nullopt, axisVector(1), 0, {}, 4, std::nullopt, std::nullopt,
                           false);
    const auto statistics = database.globalStatistics();
    EXPECT_EQ(statistics.speakerCount, 2u);
    EXPECT_EQ(statistics.averageConfidence, 1.0f);
    EXPECT_TRUE(log.contains(Level::info, "Avg confidence: 1.70"));
}

}  // namespace speaker_manager_test
