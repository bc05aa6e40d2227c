#include "Murmora/Inference/LogitsFilters.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

#include "Murmora/tests/Support/FakeTokenizer.h"
#include "Murmora/tests/Support/Logits.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {
namespace {

using Testing::forbiddenIds;
using Testing::idRange;
using Testing::makeLogits;
using Testing::unite;

constexpr int vocabulary = 130;
constexpr int T = 110;  // first timestamp id
constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

// Text tokens well ahead of the timestamps, so the mass rule stays quiet unless a case asks.
std::vector<float> textFavouredLogits() {
    std::vector<float> values(vocabulary, 0.0f);
    for (int id = 0; id < T; ++id)
        values[id] = 5.0f;
    return values;
}

struct TimestampCase {
    const char* name;
    std::vector<int> tokens;
    std::vector<float> logits;
    bool multilingual;
    int sampleBegin;
    std::set<int> forbidden;
};

TEST(TimestampRulesFilter, FollowsThePairingOrderingAndMassRules) {
    const SpecialTokens special = Testing::smallSpecialTokens();
    const std::vector<int> prompt{101, 102, 104};
    auto with = [&](std::vector<int> sampled) {
        std::vector<int> tokens = prompt;
        tokens.insert(tokens.end(), sampled.begin(), sampled.end());
        return tokens;
    };
    const std::set<int> noTimestamps{special.noTimestampsToken};

    std::vector<float> timestampFavoured(vocabulary, 0.0f);
    for (int id = T; id < vocabulary; ++id)
        timestampFavoured[id] = 5.0f;
    // One text and one timestamp token share all the probability: equal mass.
    std::vector<float> balanced(vocabulary, negativeInfinity);
    balanced[4] = 0.0f;
    balanced[T + 3] = 0.0f;

    const std::vector<TimestampCase> cases{
        {"prompt only: no timestamps token masked", prompt, textFavouredLogits(), false, 3,
         noTimestamps},
        {"shorter than the prompt: untouched", {101, 102}, textFavouredLogits(), false, 3, {}},
        {"one sampled timestamp: text must follow", with({T + 5}), textFavouredLogits(), false, 3,
         unite(noTimestamps, idRange(T, vocabulary))},
        {"text after an opening timestamp: no going back", with({T + 5, 4}), textFavouredLogits(),
         false, 3, unite(noTimestamps, idRange(T, T + 6))},
        {"closing timestamp may repeat", with({T + 5, 4, T + 9}), textFavouredLogits(), false, 3,
         unite(unite(noTimestamps, idRange(0, special.endToken)), idRange(T, T + 9))},
        {"two timestamps: text must follow", with({T + 5, 4, T + 9, T + 9}), timestampFavoured,
         false, 3, unite(noTimestamps, idRange(T, vocabulary))},
        {"timestamp mass dominates: only a timestamp may follow", with({4}), timestampFavoured,
         false, 3, unite(idRange(0, T), noTimestamps)},
        {"equal mass keeps text", prompt, balanced, false, 3,
         unite(unite(idRange(0, 4), idRange(5, T + 3)), idRange(T + 4, vocabulary))},
        {"multilingual without a task token: untouched",
         {101, 102, 4, T + 5},
         textFavouredLogits(),
         true,
         1,
         {}},
        {"multilingual: sampling begins after the task token",
         {101, 102, 104, T + 5},
         textFavouredLogits(),
         true,
         1,
         unite(noTimestamps, idRange(T, vocabulary))},
    };
    for (const TimestampCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TimestampRulesFilter filter(special, testCase.sampleBegin, std::nullopt,
                                    testCase.multilingual);
        const MLMultiArray logits = makeLogits(testCase.logits);
        const std::set<int> before = forbiddenIds(logits);
        filter.filterLogits(logits, testCase.tokens);
        EXPECT_EQ(forbiddenIds(logits), unite(before, testCase.forbidden));
    }
}

TEST(TimestampRulesFilter, EffectiveSampleBeginLooksForTheTaskTokenInTheFirstThree) {
    const SpecialTokens special = Testing::smallSpecialTokens();
    TimestampRulesFilter multilingual(special, 3, std::nullopt, true);
    EXPECT_EQ(multilingual.effectiveSampleBegin({101, 102, 104, 4}), 3);
    EXPECT_EQ(multilingual.effectiveSampleBegin({101, 103}), 3);
    EXPECT_EQ(TimestampRulesFilter(special, 1, std::nullopt, true).effectiveSampleBegin({101, 104}),
              2);
    EXPECT_EQ(multilingual.effectiveSampleBegin({101, 102, 4, 104}), std::nullopt);
    EXPECT_EQ(TimestampRulesFilter(special, 3, std::nullopt, false).effectiveSampleBegin({}), 3);
}

TEST(TimestampMass, ComparesTheSummedTimestampProbabilityWithTheBestTextToken) {
    // Three timestamps at 0 together outweigh one text token at 1 (3 > e), but not at 1.2.
    std::vector<float> values{1.0f, -10.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(timestampMassDominates(makeLogits(values), 2));
    values[0] = 1.2f;
    EXPECT_FALSE(timestampMassDominates(makeLogits(values), 2));
    EXPECT_FALSE(timestampMassDominates(makeLogits(std::vector<float>(5, negativeInfinity)), 2));
}

TEST(SuppressTokensFilter, ForbidsItsIdsAtEveryStepAndLogsNegativeIdsOnce) {
    std::vector<std::string> messages;
    std::mutex lock;
    TessaronCore::Logging::updateLogLevel(TessaronCore::Logging::LogLevel::debug);
    TessaronCore::Logging::updateCallback([&](const std::string& message) {
        std::lock_guard guard(lock);
        messages.push_back(message);
    });
    SuppressTokensFilter filter({-1, 220, -5, 400});
    TessaronCore::Logging::updateCallback(nullptr);
    TessaronCore::Logging::updateLogLevel(TessaronCore::Logging::LogLevel::none);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("ignoring negative ids"), std::string::npos);
    for (const std::vector<int>& tokens : {std::vector<int>{}, std::vector<int>{1, 2, 3}}) {
        const MLMultiArray logits = makeLogits(std::vector<float>(300, 0.0f));
        filter.filterLogits(logits, tokens);
        EXPECT_EQ(forbiddenIds(logits), std::set<int>{220});
    }
}

TEST(SuppressBlankFilter, ActsOnlyOnTheFirstSampledPosition) {
    const SpecialTokens special = Testing::smallSpecialTokens();
    SuppressBlankFilter filter(special, 3);
    const MLMultiArray first = makeLogits(std::vector<float>(vocabulary, 0.0f));
    filter.filterLogits(first, {101, 102, 104});
    EXPECT_EQ(forbiddenIds(first), (std::set<int>{special.whitespaceToken, special.endToken}));

    const MLMultiArray later = makeLogits(std::vector<float>(vocabulary, 0.0f));
    filter.filterLogits(later, {101, 102, 104, 7});
    EXPECT_TRUE(forbiddenIds(later).empty());
}

TEST(LanguageLogitsFilter, LeavesOnlyLanguageTokensOnceSamplingBegins) {
    LanguageLogitsFilter filter({102, 120}, vocabulary, 1);
    const MLMultiArray early = makeLogits(std::vector<float>(vocabulary, 0.0f));
    filter.filterLogits(early, {});
    EXPECT_TRUE(forbiddenIds(early).empty());

    const MLMultiArray logits = makeLogits(std::vector<float>(vocabulary, 0.0f));
    filter.filterLogits(logits, {101});
    std::set<int> expected = idRange(0, vocabulary);
    expected.erase(102);
    expected.erase(120);
    EXPECT_EQ(forbiddenIds(logits), expected);
}

}  // namespace
}  // namespace Murmora
