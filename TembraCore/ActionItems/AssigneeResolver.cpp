#include "TembraCore/ActionItems/AssigneeResolver.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "TembraCore/ActionItems/DescriptionKey.h"

namespace TembraCore {

namespace assignee_resolver_detail {

bool isWordCharacter(UChar32 character) {
    return (U_GET_GC_MASK(character) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

void flush(icu::UnicodeString& word, std::set<std::string>& tokens) {
    if (word.isEmpty())
        return;
    std::string text;
    word.toUTF8String(text);
    tokens.insert(std::move(text));
    word.remove();
}

double score(const std::set<std::string>& nameTokens, const std::string& label) {
    const auto labelTokens = actionItemWordTokens(label);
    if (labelTokens.empty())
        return 0;
    const auto shared =
        std::count_if(labelTokens.begin(), labelTokens.end(),
                      [&](const auto& token) { return nameTokens.contains(token); });
    return static_cast<double>(shared) / static_cast<double>(labelTokens.size());
}

}  // namespace assignee_resolver_detail

std::set<std::string> actionItemWordTokens(std::string_view text) {
    using namespace assignee_resolver_detail;
    auto folded = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const auto* decomposer = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || decomposer == nullptr)
        throw std::runtime_error("word tokens: the normalisation data is missing");
    const auto decomposed = decomposer->normalize(folded, status);
    if (U_FAILURE(status))
        throw std::runtime_error("word tokens: the text could not be normalised");

    std::set<std::string> tokens;
    icu::UnicodeString word;
    for (int32_t index = 0; index < decomposed.length();) {
        const UChar32 character = decomposed.char32At(index);
        index += U16_LENGTH(character);
        // A dropped accent must not cut its letter's word in two.
        if (u_charType(character) == U_NON_SPACING_MARK)
            continue;
        if (isWordCharacter(character))
            word.append(character);
        else
            flush(word, tokens);
    }
    flush(word, tokens);
    return tokens;
}

AssigneeResolution AssigneeResolver::resolve(const std::optional<std::string>& name,
                                             AssigneeType type,
                                             const std::vector<ResolvedAttendee>& pool) {
    if (type != AssigneeType::speaker)
        return {std::nullopt, type};
    const auto trimmed = trimmingWhitespaceAndNewlines(name.value_or(""));
    if (trimmed.empty())
        return {std::nullopt, AssigneeType::unassigned};

    const auto tokens = actionItemWordTokens(trimmed);
    const bool namesSelf = std::any_of(selfAliases.begin(), selfAliases.end(), [&](auto alias) {
        return tokens.contains(std::string(alias));
    });
    if (namesSelf) {
        const auto self = std::find_if(pool.begin(), pool.end(),
                                       [](const ResolvedAttendee& entry) { return entry.isSelf; });
        if (self != pool.end())
            return {self->personId, AssigneeType::speaker};
    }

    std::vector<double> scores;
    scores.reserve(pool.size());
    std::optional<std::size_t> best;
    for (std::size_t index = 0; index < pool.size(); ++index) {
        scores.push_back(assignee_resolver_detail::score(tokens, pool[index].label));
        if (!best || scores.back() > scores[*best])
            best = index;
    }
    if (!best || scores[*best] < minimumScore)
        return {std::nullopt, AssigneeType::unassigned};
    const double bestScore = scores[*best];
    const auto close = std::count_if(scores.begin(), scores.end(), [&](double value) {
        return std::abs(bestScore - value) <= ambiguityMargin;
    });
    if (close >= 2)
        return {std::nullopt, AssigneeType::unassigned};
    return {pool[*best].personId, AssigneeType::speaker};
}

double ActionItemResemblance::similarity(const std::optional<std::string>& first,
                                         const std::optional<std::string>& second) {
    if (!first || !second)
        return 0;
    const auto left = actionItemWordTokens(*first);
    const auto right = actionItemWordTokens(*second);
    if (left.empty() || right.empty())
        return 0;
    const auto shared = std::count_if(left.begin(), left.end(),
                                      [&](const auto& token) { return right.contains(token); });
    const auto united = left.size() + right.size() - static_cast<std::size_t>(shared);
    return static_cast<double>(shared) / static_cast<double>(united);
}

std::optional<std::string> ActionItemResemblance::bestMatch(
    const std::optional<std::string>& description, const std::vector<std::string>& candidates) {
    if (!description)
        return std::nullopt;
    std::optional<std::size_t> best;
    double bestSimilarity = 0;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const double value = similarity(description, candidates[index]);
        if (value >= threshold && (!best || value > bestSimilarity)) {
            best = index;
            bestSimilarity = value;
        }
    }
    if (!best)
        return std::nullopt;
    return candidates[*best];
}

std::string_view rawValue(ActionReviewPresentationDecision decision) {
    switch (decision) {
        case ActionReviewPresentationDecision::none:
            return "none";
        case ActionReviewPresentationDecision::present:
            return "present";
        case ActionReviewPresentationDecision::deferred:
            return "deferred";
    }
    return "none";
}

std::optional<ActionReviewPresentationDecision> actionReviewPresentationDecisionFromRawValue(
    std::string_view text) {
    for (auto decision : allActionReviewPresentationDecisions)
        if (rawValue(decision) == text)
            return decision;
    return std::nullopt;
}

}  // namespace TembraCore
