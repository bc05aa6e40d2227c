#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "TembraCore/tests/Voiceprints/VoiceprintTestSupport.h"

namespace TembraCore {
namespace voiceprint_policy_test {

using Testing::voiceAlong;
using Testing::voiceAtCosine;
using Testing::voiceNear;
using VoiceprintPolicy::Candidate;
using VoiceprintPolicy::Match;
using VoiceprintPolicy::NoMatch;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

std::vector<float> with(std::vector<float> vector, std::size_t index, float value) {
    vector[index] = value;
    return vector;
}

TEST(VoiceprintEncodingTest, KeepsEveryBitPatternLittleEndianAndRefusesOtherLengths) {
    std::vector<float> vector(256);
    for (std::size_t i = 0; i < vector.size(); ++i)
        vector[i] = std::bit_cast<float>(static_cast<std::uint32_t>(0x01000193u * (i + 1)));
    vector[0] = std::bit_cast<float>(0x7FC12345u);  // a NaN with a payload
    vector[1] = -0.0f;
    vector[2] = std::bit_cast<float>(0x00000001u);  // the smallest subnormal
    vector[3] = 1.0f;

    const auto bytes = VoiceprintEncoding::encode(vector);
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 16),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F}));
    const auto decoded = VoiceprintEncoding::decode(bytes);
    ASSERT_TRUE(decoded);
    for (std::size_t i = 0; i < vector.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*decoded)[i]),
                  std::bit_cast<std::uint32_t>(vector[i]))
            << i;
    for (const std::size_t size : {0u, 1023u, 1025u})
        EXPECT_FALSE(VoiceprintEncoding::decode(std::vector<std::uint8_t>(size, 0))) << size;
}

TEST(VoiceprintPolicyTest, UsabilityNeedsExactly256FiniteValuesAboveTheFloor) {
    // sqrt(1e-6) squared lands on the float floor itself, which is not above it.
    const float atFloor = std::sqrt(VoiceprintPolicy::usabilityFloor);
    const std::vector<std::pair<std::vector<float>, bool>> cases = {
        {voiceAlong(0), true},
        {std::vector<float>(255, 1.0f), false},
        {std::vector<float>(257, 1.0f), false},
        {std::vector<float>(256, 0.0f), false},
        {with(voiceAlong(0), 9, nan), false},
        {with(voiceAlong(0), 9, infinity), false},
        {with(voiceAlong(0), 9, -infinity), false},
        {with(std::vector<float>(256, 0.0f), 0, atFloor), atFloor * atFloor > 0.000001f},
        {with(std::vector<float>(256, 0.0f), 0, 0.002f), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(VoiceprintPolicy::isUsable(cases[i].first), cases[i].second) << "case " << i;
}

TEST(VoiceprintPolicyTest, CosineDistanceIsInfiniteWhenUndefined) {
    EXPECT_EQ(VoiceprintPolicy::distance({}, {}), infinity);
    EXPECT_EQ(VoiceprintPolicy::distance({1, 0}, {1, 0, 0}), infinity);
    EXPECT_EQ(VoiceprintPolicy::distance({0, 0}, {1, 0}), infinity);
    EXPECT_EQ(VoiceprintPolicy::distance({1, 0}, {0, 0}), infinity);
    EXPECT_FLOAT_EQ(VoiceprintPolicy::distance({1, 2}, {2, 4}), 0.0f);
    EXPECT_FLOAT_EQ(VoiceprintPolicy::distance({1, 0}, {0, 3}), 1.0f);
    EXPECT_FLOAT_EQ(VoiceprintPolicy::distance({1, 0}, {-2, 0}), 2.0f);
    // The boundary voices of the decision tests sit where they are meant to, in float.
    EXPECT_EQ(VoiceprintPolicy::distance(voiceAlong(0), voiceAtCosine(0.55f)),
              std::bit_cast<float>(0x3EE66666u));
    EXPECT_GT(VoiceprintPolicy::distance(voiceAlong(0), voiceAtCosine(std::nextafter(0.55f, 0.0f))),
              0.45f);
}

TEST(VoiceprintPolicyTest, DecisionKeepsOneBestPerPersonAndDemandsAMargin) {
    const auto probe = voiceAlong(0);
    const float atThreshold = std::bit_cast<float>(0x3EE66666u);
    const auto justAbove = voiceAtCosine(std::nextafter(0.55f, 0.0f));
    using Decision = VoiceprintPolicy::MatchDecision;
    struct Case {
        const char* name;
        std::vector<float> probe;
        std::vector<Candidate> candidates;
        Decision expected;
    };
    const std::vector<Case> cases = {
        {"no candidates", probe, {}, NoMatch{}},
        {"short probe", std::vector<float>(255, 1.0f), {{"r", "p", voiceAlong(0)}}, NoMatch{}},
        {"zero probe", std::vector<float>(256, 0.0f), {{"r", "p", voiceAlong(0)}}, NoMatch{}},
        {"probe with NaN", with(probe, 5, nan), {{"r", "p", voiceAlong(0)}}, NoMatch{}},
        {"candidate of 257 values", probe, {{"r", "p", std::vector<float>(257, 1.0f)}}, NoMatch{}},
        {"candidate with NaN", probe, {{"r", "p", with(voiceAlong(0), 3, nan)}}, NoMatch{}},
        {"zero candidate", probe, {{"r", "p", std::vector<float>(256, 0.0f)}}, NoMatch{}},
        {"exactly at 0.45",
         probe,
         {{"r", "p", voiceAtCosine(0.55f)}},
         Match{"r", "p", atThreshold}},
        {"just above 0.45", probe, {{"r", "p", justAbove}}, NoMatch{}},
        {"two rows of one person",
         probe,
         {{"r2", "p", voiceNear(0.22f)}, {"r1", "p", voiceNear(0.20f)}},
         Match{"r1", "p", VoiceprintPolicy::distance(probe, voiceNear(0.20f))}},
        {"equal rows of one person: smaller id",
         probe,
         {{"rb", "p", voiceNear(0.20f)}, {"ra", "p", voiceNear(0.20f)}},
         Match{"ra", "p", VoiceprintPolicy::distance(probe, voiceNear(0.20f))}},
        {"two people 0.04 apart",
         probe,
         {{"r1", "p1", voiceNear(0.20f)}, {"r2", "p2", voiceNear(0.24f)}},
         NoMatch{}},
        {"two people 0.10 apart",
         probe,
         {{"r2", "p2", voiceNear(0.30f)}, {"r1", "p1", voiceNear(0.20f)}},
         Match{"r1", "p1", VoiceprintPolicy::distance(probe, voiceNear(0.20f))}},
        {"two people equally near",
         probe,
         {{"r1", "p1", voiceNear(0.20f)}, {"r2", "p2", voiceNear(0.20f)}},
         NoMatch{}},
        {"the other person beyond the threshold",
         probe,
         {{"r1", "p1", voiceNear(0.30f)}, {"r2", "p2", voiceNear(0.50f)}},
         Match{"r1", "p1", VoiceprintPolicy::distance(probe, voiceNear(0.30f))}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceprintPolicy::decide(c.probe, c.candidates), c.expected) << c.name;
}

TEST(VoiceprintPolicyTest, BlendMovesThirtyPercentTowardsTheProbeAndNormalises) {
    const auto stored = voiceAlong(0);
    const auto probe = voiceAlong(1);
    const auto blended = VoiceprintPolicy::blend(stored, probe);
    const float norm = std::sqrt(0.7f * 0.7f + 0.3f * 0.3f);
    EXPECT_FLOAT_EQ(blended[0], 0.7f / norm);
    EXPECT_FLOAT_EQ(blended[1], 0.3f / norm);
    EXPECT_EQ(blended[2], 0.0f);

    auto raw = voiceAlong(3);
    raw[3] = 4.0f;
    const auto self = VoiceprintPolicy::blend(raw, raw);
    EXPECT_FLOAT_EQ(self[3], 1.0f);

    const auto unusable = std::vector<float>(256, 0.0f);
    EXPECT_EQ(VoiceprintPolicy::blend(unusable, probe), unusable);
    EXPECT_EQ(VoiceprintPolicy::blend(raw, with(probe, 0, nan)), raw);
    // Opposite voices cancel out: the stored print stays as it was.
    auto opposite = raw;
    opposite[3] = -4.0f * 0.7f / 0.3f;
    EXPECT_EQ(VoiceprintPolicy::blend(raw, opposite), raw);
}

}  // namespace voiceprint_policy_test
}  // namespace TembraCore
