#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Summaries/ModelPriceTable.h"
#include "TembraCore/Summaries/SummaryGenerationError.h"
#include "TembraCore/Summaries/SummaryRoute.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {
namespace summary_vocabulary_test {

TEST(SummaryRequestTypesTest, RawValuesMatchExactly) {
    EXPECT_EQ(summaryPromptRegisterFromRawValue("lecture"), SummaryPromptRegister::lecture);
    EXPECT_EQ(summaryPromptRegisterFromRawValue("meeting"), SummaryPromptRegister::meeting);
    EXPECT_EQ(summaryPromptRegisterFromRawValue("Lecture"), std::nullopt);
    EXPECT_EQ(summaryCostRegimeFromRawValue("local_cap"), SummaryCostRegime::localCap);
    EXPECT_EQ(summaryCostRegimeFromRawValue("server_quota"), SummaryCostRegime::serverQuota);
    for (const auto* text : {"LOCAL_CAP", "", "server-quota"})
        EXPECT_EQ(summaryCostRegimeFromRawValue(text), std::nullopt) << text;
}

TEST(SummaryRequestTypesTest, OptionalFieldsTakePartInEquality) {
    SummaryRequest berlin{{SummaryChunk::Role::singlePass, "text"},
                          {{"p1", "Ada", true}},
                          "gemini-3.6-flash",
                          16384,
                          SummaryPromptRegister::meeting,
                          CaptureOccurrence{1'000, "Europe/Berlin"}};
    auto tokyo = berlin;
    tokyo.occurrence->timeZone = "Asia/Tokyo";
    EXPECT_NE(berlin, tokyo);

    SummaryResult absent{{}, 10, 20, std::nullopt};
    auto zero = absent;
    zero.costUsd = 0.0;
    EXPECT_NE(absent, zero);

    const SummarySpendBudget quota{0, std::nullopt};
    EXPECT_EQ(quota, (SummarySpendBudget{0, std::nullopt}));
    EXPECT_NE(quota, (SummarySpendBudget{0, 0.0}));
}

TEST(ModelPriceTableTest, LookupFallsBackByProvider) {
    struct Case {
        SummaryProviderKind provider;
        std::string model;
        ModelPricing expected;
    };
    const std::vector<Case> cases = {
        {SummaryProviderKind::openai, "gemini-3.5-flash-lite", {0.15, 0.60, 128000, 115000, 16384}},
        {SummaryProviderKind::gemini, "gemini-3.5-flash-lite", ModelPriceTable::gemini35FlashLite},
        {SummaryProviderKind::gemini, "Gemini-3.5-Flash-Lite", ModelPriceTable::gemini36Flash},
        {SummaryProviderKind::gemini, "gemini-3.5-flash-lite ", ModelPriceTable::gemini36Flash},
        {SummaryProviderKind::gemini, "gpt-4o-mini", ModelPriceTable::gemini36Flash},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelPriceTable::pricing(c.provider, c.model), c.expected) << c.model;
}

TEST(ModelPriceTableTest, ProviderKindsNameTheirModelsAndKeys) {
    EXPECT_EQ(summaryProviderKindFromRawValue("openai"), SummaryProviderKind::openai);
    EXPECT_EQ(summaryProviderKindFromRawValue("OpenAI"), std::nullopt);
    EXPECT_EQ(displayName(SummaryProviderKind::openai), "OpenAI");
    EXPECT_EQ(defaultModel(SummaryProviderKind::gemini), "gemini-3.6-flash");
    EXPECT_EQ(defaultModel(SummaryProviderKind::openai), "gpt-4o-mini");
    EXPECT_EQ(keychainKey(SummaryProviderKind::openai).itemName(),
              "ai.tembra.shared.openai_api_key");
    EXPECT_EQ(keychainKey(SummaryProviderKind::gemini).itemName(),
              "ai.tembra.shared.gemini_api_key");
}

TEST(TokenEstimatorTest, EstimatesFromCharactersAndWords) {
    struct Case {
        std::string text;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"a", 1},
        {"a b c d e", 5},  // nine characters, five words
        {"abcd efgh", 3},  // nine characters, two words
        {"         ", 3},  // blanks only: characters count, words do not
        {"a\tb\nc d", 4},  // tab and line feed separate words
        {"a\r\nb", 1},     // CR LF is one character and joins its neighbours into one word
        {"a\r\nb\r\nc\r\nd\r\ne", 3},  // nine characters, one word
        // Five letters with combining accents are five characters, not ten code points.
        {"e\xCC\x81 e\xCC\x81 e\xCC\x81 e\xCC\x81 e\xCC\x81", 5},
        // A family emoji joined by zero-width joiners is one character.
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TokenEstimator::estimateTokens(c.text), c.expected) << c.text;
}

TEST(TokenEstimatorTest, CostsWithTheMarginAndNeverBelowZero) {
    EXPECT_DOUBLE_EQ(
        TokenEstimator::costUsd(1'000'000, 0, SummaryProviderKind::gemini, "gemini-3.6-flash"),
        0.84);
    EXPECT_DOUBLE_EQ(
        TokenEstimator::costUsd(1'000'000, 1'000'000, SummaryProviderKind::openai, "gpt-4o-mini"),
        0.84);
    EXPECT_DOUBLE_EQ(
        TokenEstimator::costUsd(900000, 16384, SummaryProviderKind::gemini, "gemini-3.6-flash"),
        0.8248128);
    EXPECT_EQ(TokenEstimator::costUsd(-5, -1, SummaryProviderKind::openai, "gpt-4o-mini"), 0.0);
}

TEST(SummaryGenerationErrorTest, LogDescriptionsAndOutcomes) {
    using E = SummaryGenerationError;
    struct Case {
        E error;
        std::string description;
        SummaryOutcome outcome;
    };
    const std::vector<Case> cases = {
        {E::unavailable(E::SummaryUnavailableReason::optedOut),
         "summary.error.unavailable reason=optedOut",
         SummaryOutcome::unavailable(UnavailableReason::optedOut)},
        {E::unavailable(E::SummaryUnavailableReason::noKey),
         "summary.error.unavailable reason=noKey",
         SummaryOutcome::unavailable(UnavailableReason::noKey)},
        {E::providerFailed(E::ProviderFailure::truncated),
         "summary.error.providerFailed reason=truncated",
         SummaryOutcome::failed({SummaryError::Cause::tooLong, false})},
        {E::providerFailed(E::ProviderFailure::rateLimited),
         "summary.error.providerFailed reason=rateLimited",
         SummaryOutcome::failed({SummaryError::Cause::transient, true})},
        {E::dailyCostCapReached(), "summary.error.dailyCostCapReached",
         SummaryOutcome::capReached()},
        {E::summaryParseFailed(), "summary.error.summaryParseFailed",
         SummaryOutcome::failed({SummaryError::Cause::malformedResponse, false})},
        {E::emptyResult(), "summary.error.emptyResult",
         SummaryOutcome::failed({SummaryError::Cause::malformedResponse, false})},
        {E::modelUnavailable(), "summary.error.modelUnavailable",
         SummaryOutcome::failed({SummaryError::Cause::modelUnavailable, false})},
        {E::persistenceFailed(), "summary.error.persistenceFailed",
         SummaryOutcome::failed({SummaryError::Cause::unknown, true})},
        {E::updateRequired(), "summary.error.updateRequired",
         SummaryOutcome::failed({SummaryError::Cause::updateRequired, false})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.logDescription(), c.description);
        EXPECT_EQ(c.error.outcome(), c.outcome) << c.description;
    }
}

TEST(SummaryGenerationErrorTest, ComparesByCaseAndReason) {
    using E = SummaryGenerationError;
    EXPECT_NE(E::providerFailed(E::ProviderFailure::transport),
              E::providerFailed(E::ProviderFailure::unknown));
    EXPECT_EQ(E::providerFailed(E::ProviderFailure::transport),
              E::providerFailed(E::ProviderFailure::transport));
    EXPECT_NE(E::unavailable(E::SummaryUnavailableReason::noKey),
              E::unavailable(E::SummaryUnavailableReason::optedOut));
    EXPECT_EQ(providerFailureFromRawValue("rate_limited"), std::nullopt);
    EXPECT_EQ(providerFailureFromRawValue("rateLimited"), E::ProviderFailure::rateLimited);
    EXPECT_EQ(summaryUnavailableReasonFromRawValue("noKey"), E::SummaryUnavailableReason::noKey);
    EXPECT_EQ(summaryUnavailableReasonFromRawValue("nokey"), std::nullopt);
}

TEST(KeychainTest, InMemoryStoreByKeyAndName) {
    InMemoryKeychainManager keychain(
        std::map<std::string, std::string>{{"ai.tembra.shared.gemini_api_key", "g-1"}});
    EXPECT_EQ(keychain.read(KeychainKey::geminiApiKey()), "g-1");
    EXPECT_EQ(keychain.read(KeychainKey::openaiApiKey()), std::nullopt);
    keychain.set("o-1", KeychainKey::openaiApiKey());
    EXPECT_EQ(keychain.read("ai.tembra.shared.openai_api_key"), "o-1");
    keychain.delete_(KeychainKey::openaiApiKey());
    keychain.delete_(KeychainKey::openaiApiKey());
    EXPECT_EQ(keychain.read(KeychainKey::openaiApiKey()), std::nullopt);
    EXPECT_NE(KeychainKey::openaiApiKey(), KeychainKey::geminiApiKey());
}

}  // namespace summary_vocabulary_test
}  // namespace TembraCore
