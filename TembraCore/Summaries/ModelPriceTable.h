#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TembraCore/Auth/KeychainManaging.h"

namespace TembraCore {

// The fixed facts about one model: prices and the limits planning works with.
struct ModelPricing {
    double inputPerMTokenUsd = 0;           // US dollars per 1,000,000 prompt tokens
    double outputPerMTokenUsd = 0;          // US dollars per 1,000,000 completion tokens
    std::int64_t contextWindow = 0;         // tokens
    std::int64_t effectiveInputBudget = 0;  // tokens one call may carry, for planning
    std::int64_t maxOutputTokens = 0;       // tokens

    bool operator==(const ModelPricing&) const = default;
};

// The providers a user's own key can serve.
enum class SummaryProviderKind { gemini, openai };

inline constexpr std::array<SummaryProviderKind, 2> allSummaryProviderKinds = {
    SummaryProviderKind::gemini, SummaryProviderKind::openai};

// "gemini", "openai".
std::string_view rawValue(SummaryProviderKind kind);
// Exact, case-sensitive match.
std::optional<SummaryProviderKind> summaryProviderKindFromRawValue(std::string_view text);
// "Gemini", "OpenAI".
std::string_view displayName(SummaryProviderKind kind);
// "gemini-3.6-flash", "gpt-4o-mini".
std::string_view defaultModel(SummaryProviderKind kind);
// The keychain item holding the user's own key for the provider.
KeychainKey keychainKey(SummaryProviderKind kind);

namespace ModelPriceTable {

inline constexpr ModelPricing gemini36Flash{0.75, 3.75, 1048576, 900000, 16384};
inline constexpr ModelPricing gemini35FlashLite{0.30, 2.50, 1048576, 900000, 16384};
inline constexpr ModelPricing gpt4oMini{0.15, 0.60, 128000, 115000, 16384};

// OpenAI always prices as "gpt-4o-mini"; Gemini as "gemini-3.5-flash-lite" for exactly that
// identifier and as "gemini-3.6-flash" for every other.
const ModelPricing& pricing(SummaryProviderKind provider, std::string_view model);

}  // namespace ModelPriceTable

// The projected price of one call.
struct CostEstimate {
    std::int64_t promptTokens = 0;
    std::int64_t projectedOutputTokens = 0;
    double usd = 0;  // US dollars

    bool operator==(const CostEstimate&) const = default;
};

// Token counts without a tokenizer, and what they cost.
namespace TokenEstimator {

inline constexpr double costMarginMultiplier = 1.12;

// The larger of the user-perceived characters divided by four (rounded up) and the words between
// spaces, line feeds and tabs; 0 for empty text. Bytes that are not UTF-8 count as one character
// each.
std::int64_t estimateTokens(std::string_view text);

// US dollars for the token counts at the model's prices with the margin; negative counts cost
// nothing.
double costUsd(std::int64_t promptTokens, std::int64_t outputTokens, SummaryProviderKind provider,
               std::string_view model);

}  // namespace TokenEstimator

}  // namespace TembraCore
