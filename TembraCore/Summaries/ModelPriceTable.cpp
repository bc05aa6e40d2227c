#include "TembraCore/Summaries/ModelPriceTable.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace TembraCore {

std::string_view rawValue(SummaryProviderKind kind) {
    return kind == SummaryProviderKind::openai ? "openai" : "gemini";
}

std::optional<SummaryProviderKind> summaryProviderKindFromRawValue(std::string_view text) {
    for (const auto kind : allSummaryProviderKinds)
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

std::string_view displayName(SummaryProviderKind kind) {
    return kind == SummaryProviderKind::openai ? "OpenAI" : "Gemini";
}

std::string_view defaultModel(SummaryProviderKind kind) {
    return kind == SummaryProviderKind::openai ? "gpt-4o-mini" : "gemini-3.6-flash";
}

KeychainKey keychainKey(SummaryProviderKind kind) {
    return kind == SummaryProviderKind::openai ? KeychainKey::openaiApiKey()
                                               : KeychainKey::geminiApiKey();
}

namespace ModelPriceTable {

const ModelPricing& pricing(SummaryProviderKind provider, std::string_view model) {
    if (provider == SummaryProviderKind::openai)
        return gpt4oMini;
    if (model == "gemini-3.5-flash-lite")
        return gemini35FlashLite;
    return gemini36Flash;
}

}  // namespace ModelPriceTable

namespace TokenEstimator {

namespace token_estimator_detail {

// Building a break iterator loads ICU's rules; each thread keeps one.
icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            throw std::runtime_error("token estimate: no character break rules");
        return made;
    }();
    return *iterator;
}

bool isSeparator(std::string_view cluster) {
    return cluster == " " || cluster == "\n" || cluster == "\t";
}

}  // namespace token_estimator_detail

std::int64_t estimateTokens(std::string_view text) {
    using namespace token_estimator_detail;
    if (text.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
        &utext_close);
    if (U_FAILURE(status))
        throw std::runtime_error("token estimate: text cannot be read");
    auto& breaks = characterBreaks();
    breaks.setText(utext.get(), status);
    if (U_FAILURE(status))
        throw std::runtime_error("token estimate: text cannot be read");
    std::int64_t characters = 0;
    std::int64_t words = 0;
    bool inWord = false;
    std::int32_t start = breaks.first();
    for (std::int32_t end = breaks.next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks.next()) {
        ++characters;
        // UTF-8 text gives byte offsets, so the cluster can be compared as bytes.
        const bool separator = isSeparator(text.substr(start, end - start));
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return std::max((characters + 3) / 4, words);
}

double costUsd(std::int64_t promptTokens, std::int64_t outputTokens, SummaryProviderKind provider,
               std::string_view model) {
    const auto& row = ModelPriceTable::pricing(provider, model);
    const double prompt = static_cast<double>(std::max<std::int64_t>(promptTokens, 0));
    const double output = static_cast<double>(std::max<std::int64_t>(outputTokens, 0));
    return (prompt / 1'000'000 * row.inputPerMTokenUsd +
            output / 1'000'000 * row.outputPerMTokenUsd) *
           costMarginMultiplier;
}

}  // namespace TokenEstimator

}  // namespace TembraCore
