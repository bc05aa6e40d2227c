#include "TembraApp/Transcription/DecodeFilters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Murmora/tests/Support/Logits.h"
#include "TembraApp/tests/Transcription/WhisperSessionTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp {
namespace decode_filters_test {

using ML::MLMultiArrayDataType;
using Murmora::MLMultiArray;
using Observation = NoSpeechLogitsObserver::Observation;

MLMultiArray float32Logits(const std::vector<float>& values) {
    MLMultiArray logits({1, 1, static_cast<std::int64_t>(values.size())},
                        MLMultiArrayDataType::float32);
    std::copy(values.begin(), values.end(), logits.data<float>());
    return logits;
}

TEST(DecodeFiltersTest, NoSpeechObservationOfOneStep) {
    const float inf = INFINITY;
    struct Case {
        const char* name;
        std::vector<float> logits;
        std::int64_t token;
        std::optional<Observation> expected;
    };
    const double e1 = std::exp(1.0);
    const std::vector<Case> cases{
        {"softmax share", {0, 1, 0}, 0, Observation{1 / (2 + e1), 0, 1}},
        {"lowest id among equal maxima",
         {0, 0, 0, 2, 0, 0, 0, 2},
         3,
         Observation{1 / (2 + 6 * std::exp(-2.0)), 0, 3}},
        {"infinities are skipped", {-inf, 0, inf, 0}, 1, Observation{0.5, 0, 1}},
        {"not-a-number token", {0, NAN, 1}, 1, Observation{0, 0, 2}},
        {"all negative infinity", {-inf, -inf}, 0, std::nullopt},
        {"token beyond the logits", {0, 1}, 2, std::nullopt},
        {"negative token", {0, 1}, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = NoSpeechLogitsObserver::measure(float32Logits(c.logits), c.token);
        ASSERT_EQ(measured.has_value(), c.expected.has_value());
        if (!measured)
            continue;
        EXPECT_NEAR(measured->probability, c.expected->probability, 1e-12);
        EXPECT_EQ(measured->argmax, c.expected->argmax);
    }
    MLMultiArray integers({1, 1, 3}, MLMultiArrayDataType::int32);
    EXPECT_FALSE(NoSpeechLogitsObserver::measure(integers, 0));
    EXPECT_NEAR(
        NoSpeechLogitsObserver::measure(Murmora::Testing::makeLogits({0, 1, 0}), 1)->probability,
        e1 / (2 + e1), 1e-3);
}

TEST(DecodeFiltersTest, ObserverKeepsTheFirstMeasurableStepUntilReset) {
    NoSpeechLogitsObserver observer(1);
    const auto silent = Murmora::Testing::makeLogits({-INFINITY, -INFINITY, -INFINITY});
    const auto speech = Murmora::Testing::makeLogits({5, 0, 0});
    const auto noise = Murmora::Testing::makeLogits({0, 5, 0});
    EXPECT_EQ(observer.filterLogits(silent, {}).dataPointer(), silent.dataPointer());
    EXPECT_FALSE(observer.observation());
    observer.filterLogits(speech, {});
    observer.filterLogits(noise, {});
    ASSERT_TRUE(observer.observation());
    EXPECT_EQ(observer.observation()->step, 1);
    EXPECT_EQ(observer.observation()->argmax, 0);
    EXPECT_LT(*observer.noSpeechProbability(), 0.01);
    EXPECT_EQ(speech.toFloatArray(), (std::vector<float>{5, 0, 0}));

    observer.reset();
    EXPECT_FALSE(observer.noSpeechProbability());
    observer.filterLogits(noise, {});
    EXPECT_EQ(observer.observation()->step, 0);
    EXPECT_GT(*observer.noSpeechProbability(), 0.98);
}

TEST(DecodeFiltersTest, GuardEndsTheTextOnceTheTailRepeats) {
    const int end = 9;
    const int special = 8;
    RepetitionGuardFilter guard(end, special);
    auto offered = [] { return Murmora::Testing::makeLogits(std::vector<float>(10, 1.0f)); };

    // Five identical text tokens after another one, with special tokens between: no loop yet.
    auto logits = guard.filterLogits(offered(), {8, 3, 4, 8, 4, 4, 4, 4});
    EXPECT_TRUE(Murmora::Testing::forbiddenIds(logits).empty());
    EXPECT_FALSE(guard.detectedCycle());

    logits = guard.filterLogits(offered(), {8, 3, 4, 8, 4, 4, 4, 8, 4, 4});
    EXPECT_EQ(Murmora::Testing::forbiddenIds(logits), Murmora::Testing::idRange(0, 9));
    EXPECT_EQ(logits.toFloatArray()[end], 0.0f);
    EXPECT_EQ(guard.detectedCycle(), (TembraCore::TokenCycleDetector::Cycle{1, 6}));
    // Recorded: every later step is forced whatever its tokens.
    EXPECT_FALSE(Murmora::Testing::forbiddenIds(guard.filterLogits(offered(), {1})).empty());

    guard.reset();
    EXPECT_TRUE(Murmora::Testing::forbiddenIds(guard.filterLogits(offered(), {1})).empty());

    MLMultiArray integers({1, 1, 10}, MLMultiArrayDataType::int32);
    guard.filterLogits(integers, {4, 4, 4, 4, 4, 4, 4});
    EXPECT_EQ(integers.toIntArray(), std::vector<std::int64_t>(10, 0));
}

TEST(DecodeFiltersTest, LoopVerdictCountsTheTrailingSegmentsOfTheLoop) {
    RepetitionGuardFilter guard(99, 50);
    auto segment = [](int textTokens) {
        Murmora::TranscriptionSegment value;
        value.tokens.push_back(60);
        for (int i = 0; i < textTokens; ++i)
            value.tokens.push_back(7);
        value.tokens.push_back(61);
        return value;
    };
    const std::vector<Murmora::TranscriptionSegment> segments{segment(5), segment(4), segment(8)};
    EXPECT_FALSE(guard.loopVerdict(segments));
    // A period-3 loop seen four times: 12 tokens reach back over the last two segments.
    guard.filterLogits(Murmora::Testing::makeLogits(std::vector<float>(100, 0)),
                       {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3});
    const auto verdict = guard.loopVerdict(segments);
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->cycle, (TembraCore::TokenCycleDetector::Cycle{3, 4}));
    EXPECT_EQ(verdict->droppedSegments, 2);
}

TEST(DecodeFiltersTest, InstallationPutsTheObserverAndGuardOnTheEngineDecoder) {
    TembraCore::Testing::LogCapture log;
    WhisperTesting::TinyEngine engine;
    const auto filters = TranscriptionAssembly::installDecodeFilters(*engine.murmora);
    ASSERT_TRUE(filters);
    ASSERT_TRUE(filters->noSpeechObserver);
    const auto installed = engine.murmora->textDecoder()->logitsFilters();
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0], filters->noSpeechObserver);
    EXPECT_EQ(installed[1], filters->repetitionGuard);
    EXPECT_FALSE(filters->suppressedTokens.empty());
    EXPECT_TRUE(std::is_sorted(filters->suppressedTokens.begin(), filters->suppressedTokens.end()));
    EXPECT_NE(log.text().find("transcription assembly: decode filters installed — non-speech "
                              "suppression ids=" +
                              std::to_string(filters->suppressedTokens.size()) + " first="),
              std::string::npos);

    engine.murmora->setTokenizer(nullptr);
    EXPECT_FALSE(TranscriptionAssembly::installDecodeFilters(*engine.murmora));
    EXPECT_NE(log.text().find("transcription assembly: tokenizer unavailable"), std::string::npos);
}

}  // namespace decode_filters_test
}  // namespace TembraApp
