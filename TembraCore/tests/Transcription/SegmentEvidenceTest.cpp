#include "TembraCore/Transcription/SegmentEvidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace segment_evidence_test {

using namespace TembraCore;
using TranscriptionTesting::makeWord;

std::vector<float> sineSecondHalf(std::size_t total, std::size_t silentPrefix) {
    std::vector<float> samples(total, 0.0f);
    for (std::size_t i = silentPrefix; i < total; ++i)
        samples[i] =
            0.1f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000.0));
    return samples;
}

TEST(SegmentAudibility, FloorIsInclusiveAndUnmeasuredIsAudible) {
    EXPECT_TRUE(SegmentAudibility::isAudible(-50.0));
    EXPECT_FALSE(SegmentAudibility::isAudible(-50.01));
    EXPECT_TRUE(SegmentAudibility::isAudible(std::nullopt));
    EXPECT_TRUE(SegmentAudibility::isAudible(std::nan("")));
}

TEST(SegmentAudibility, LevelOfASpan) {
    const std::vector<float> zeros(16000, 0.0f);
    EXPECT_EQ(SegmentAudibility::level(zeros, 16000, 0.1, 0.2), -INFINITY);
    EXPECT_EQ(SegmentAudibility::level(zeros, 16000, 2.0, 3.0), std::nullopt) << "past the end";
    EXPECT_EQ(SegmentAudibility::level(zeros, 16000, 0.5, 0.5), std::nullopt) << "empty span";
    EXPECT_EQ(SegmentAudibility::level(zeros, 16000, -2.0, -1.0), std::nullopt);
    EXPECT_EQ(SegmentAudibility::level(zeros, 16000, 0, INFINITY), std::nullopt);
    const std::vector<float> half(1600, 0.5f);
    EXPECT_NEAR(*SegmentAudibility::level(half, 16000, -1.0, 5.0), 20 * std::log10(0.5), 1e-5);
}

TEST(SegmentAudibility, WindowScans) {
    const auto secondHalf = sineSecondHalf(16000, 8000);
    EXPECT_EQ(SegmentAudibility::firstAudibleStart(secondHalf, 16000, 0.5), 0.5);
    EXPECT_EQ(SegmentAudibility::lastAudibleEnd(secondHalf, 16000, 0.5), 1.0);
    EXPECT_NEAR(*SegmentAudibility::loudestWindowLevel(secondHalf, 16000, 0.5), -23.0, 0.1);

    const auto shortTail = sineSecondHalf(11200, 8000);  // 0.7 s: the last window is 0.5…0.7
    EXPECT_DOUBLE_EQ(*SegmentAudibility::lastAudibleEnd(shortTail, 16000, 0.5), 0.7);

    const std::vector<float> zeros(16000, 0.0f);
    EXPECT_EQ(SegmentAudibility::loudestWindowLevel(zeros, 16000, 0.5), -INFINITY);
    EXPECT_EQ(SegmentAudibility::firstAudibleStart(zeros, 16000, 0.5), std::nullopt);
    for (auto [rate, window] :
         {std::pair{0.0, 0.5}, std::pair{16000.0, 0.0}, std::pair{16000.0, 1e-9}})
        EXPECT_EQ(SegmentAudibility::loudestWindowLevel(secondHalf, rate, window), std::nullopt);
    EXPECT_EQ(SegmentAudibility::loudestWindowLevel({}, 16000, 0.5), std::nullopt);
}

TEST(SegmentEvidence, FactsPerSegmentAndTheirSummary) {
    const std::vector<StreamSegment> segments = {
        {1.0, 2.0, "old words", -0.2, std::nullopt, std::vector<double>{0.2, 0.1}},
        {2.0, 3.0, "a b c", -0.3, std::nullopt, std::vector<double>{0.9, 0.4, 0.7}},
        {3.0, 4.0, "x y", -0.3, std::nullopt, std::vector<double>{}},
        {4.0, 5.0, "p q", -0.3, std::nullopt, std::nullopt},
    };
    const std::vector<TranscriptWord> words = {
        makeWord("old", 1.0, 1.4, 0, false, std::nullopt, 0.2),
        makeWord("words", 1.5, 2.0, 0, true),
        makeWord("a", 2.0, 2.3, 1, false, std::nullopt, 0.9),
        makeWord("b", 2.3, 2.6, 1, false, std::nullopt, 0.4),
        makeWord("c", 2.6, 3.0, 1, true, std::nullopt, 0.7),
        makeWord("p", 4.0, 4.5, 3),
        makeWord("q", 4.5, 5.0, 3, true),
    };
    const auto evidence = SegmentEvidence::evidence(segments, words, 2.0);
    ASSERT_EQ(evidence.size(), 4u);
    EXPECT_EQ(evidence[0], (SegmentEvidence{0, 1.0, 2.0, 2, 0.2, 0.1, false, true}));
    EXPECT_EQ(evidence[1], (SegmentEvidence{1, 2.0, 3.0, 3, 0.9, 0.4, true, false}));
    EXPECT_EQ(evidence[2],
              (SegmentEvidence{2, 3.0, 4.0, 0, std::nullopt, std::nullopt, true, false}));
    EXPECT_FALSE(evidence[3].mapMissed) << "no probability list, no miss";

    EXPECT_EQ(SegmentEvidence::summary(evidence), (SegmentEvidence::Summary{0.9, 0.4, 1}));
    EXPECT_EQ(SegmentEvidence::summary({evidence[0]}),
              (SegmentEvidence::Summary{std::nullopt, std::nullopt, 1}));
}

}  // namespace segment_evidence_test
