#include <gtest/gtest.h>

#include <limits>

#include "TembraCore/Transcription/SessionSpeakerClusterEvidence.h"
#include "TembraCore/Transcription/SessionSpeakerSupervision.h"
#include "TembraCore/Transcription/TranscriptionSession.h"
#include "TembraCore/tests/Voiceprints/VoiceprintTestSupport.h"

namespace TembraCore {
namespace session_speaker_supervision_test {

namespace Supervision = SessionSpeakerSupervision;
using Testing::voiceAlong;
using Testing::voiceAtCosine;
using Vectors = std::vector<std::vector<float>>;

TEST(SessionSpeakerSupervisionTest, PlanMergesPlainClustersFirstThenSeedsTheNearestStoredVoice) {
    const auto embedding = voiceAlong(0);
    const Vectors stored = {voiceAlong(3), voiceAtCosine(0.6f), voiceAtCosine(0.9f)};
    struct Case {
        const char* name;
        std::set<std::string> confirmed;
        std::optional<std::vector<float>> embedding;
        std::vector<Supervision::Action> expected;
    };
    const std::vector<Case> cases = {
        {"nothing confirmed before, no embedding", {}, std::nullopt, {}},
        {"another plain cluster", {"5"}, std::nullopt, {Supervision::MergeRequest{{"3", "5"}}}},
        {"only a split cluster", {"split-1"}, std::nullopt, {}},
        {"the person's own seed", {"seed-p"}, std::nullopt, {}},
        {"merge and seed",
         {"5", "split-1"},
         embedding,
         {Supervision::MergeRequest{{"3", "5"}}, Supervision::Seed{"seed-p", stored[2]}}},
        {"seed alone", {}, embedding, {Supervision::Seed{"seed-p", stored[2]}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Supervision::plan("3", "p", c.confirmed, stored, c.embedding), c.expected)
            << c.name;
    EXPECT_EQ(SeededSpeakerId::make("p"), "seed-p");
    EXPECT_TRUE(SeededSpeakerId::isSeeded("seed-p"));
    EXPECT_FALSE(SeededSpeakerId::isSeeded("split-1"));
}

TEST(SessionSpeakerSupervisionTest, SeedVectorIsTheFirstNearestUsableVoiceWithinTheThreshold) {
    const auto embedding = voiceAlong(0);
    const auto atThreshold = voiceAtCosine(0.55f);
    const auto beyond = voiceAtCosine(std::nextafter(0.55f, 0.0f));
    const auto zero = std::vector<float>(256, 0.0f);
    auto withNaN = embedding;
    withNaN[7] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> embedding;
        Vectors stored;
        std::optional<std::vector<float>> expected;
    };
    auto first = voiceAtCosine(0.8f);
    auto mirrored = first;
    mirrored[2] = mirrored[1];
    mirrored[1] = 0;
    const std::vector<Case> cases = {
        {"exactly at 0.45", embedding, {atThreshold}, atThreshold},
        {"just beyond 0.45", embedding, {beyond}, std::nullopt},
        {"nothing stored", embedding, {}, std::nullopt},
        {"only a zero vector", embedding, {zero}, std::nullopt},
        {"equal distances keep the first", embedding, {first, mirrored}, first},
        {"nearest wins", embedding, {atThreshold, zero, first}, first},
        {"short embedding", std::vector<float>(255, 1.0f), {atThreshold}, std::nullopt},
        {"embedding with NaN", withNaN, {atThreshold}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Supervision::seedVector(c.embedding, c.stored), c.expected) << c.name;
}

TEST(SessionSpeakerSupervisionTest, RelabelLooksEachTurnUpOnceAndReceiptsListAbsorbedClusters) {
    const std::vector<Supervision::Merge> merges = {{"A", {"B"}}, {"C", {"A"}}};
    std::vector<DiarizedTurn> turns(3);
    turns[0].subSpeakerId = "B";
    turns[1].subSpeakerId = "A";
    turns[2].subSpeakerId = "D";
    const auto relabelled = Supervision::relabel(turns, merges);
    EXPECT_EQ(relabelled[0].subSpeakerId, "A");
    EXPECT_EQ(relabelled[1].subSpeakerId, "C");
    EXPECT_EQ(relabelled[2].subSpeakerId, "D");

    EXPECT_TRUE(Supervision::Receipt::empty().absorbedClusters().empty());
    const Supervision::Receipt receipt{{{"1", {"2"}}, {"3", {"4", "6"}}}, {}};
    EXPECT_EQ(receipt.absorbedClusters(), (std::vector<std::string>{"2", "4", "6"}));
}

TEST(SpeakerClusterEvidenceTest, FoldCountsLabelledRowsAndEitherFloorEstablishes) {
    auto rows = [](const std::string& id, int count, std::int64_t spanMs) {
        std::vector<FeedRow> made;
        for (int i = 0; i < count; ++i)
            made.emplace_back(i, "text", i % 2 ? Speaker::system : Speaker::mic, id, i == 0,
                              1000 * i, 1000 * i + spanMs);
        return made;
    };
    std::vector<FeedRow> feed;
    for (auto part : {rows("eight", 8, 2000), rows("three", 3, 15000), rows("seven", 7, 6000)})
        feed.insert(feed.end(), part.begin(), part.end());
    feed.emplace_back(99, "unlabelled", Speaker::system, std::nullopt, true, 0, 90000);

    const auto evidence = SpeakerClusterEvidenceFold::fold(feed);
    const std::map<std::string, SpeakerClusterEvidence> expected = {
        {"eight", {8, 16000}}, {"three", {3, 45000}}, {"seven", {7, 42000}}};
    EXPECT_EQ(evidence, expected);
    EXPECT_TRUE(evidence.at("eight").isEstablished());
    EXPECT_TRUE(evidence.at("three").isEstablished());
    EXPECT_FALSE(evidence.at("seven").isEstablished());
    EXPECT_FALSE(SpeakerClusterEvidence::none.isEstablished());
    EXPECT_TRUE(SpeakerClusterEvidenceFold::fold({}).empty());
}

}  // namespace session_speaker_supervision_test
}  // namespace TembraCore
