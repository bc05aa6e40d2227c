#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// Who an extracted action item is stored for.
struct AssigneeResolution {
    std::optional<std::string> personId;
    AssigneeType assigneeType = AssigneeType::unassigned;

    bool operator==(const AssigneeResolution&) const = default;
};

// The words of a text as the assignee and resemblance rules compare them: folded for case and
// diacritics with no locale, cut at every character that is neither a letter nor a number, as a
// set of the non-empty pieces.
std::set<std::string> actionItemWordTokens(std::string_view text);

// Matches the model's free-text assignee against the meeting's pool of people. A name picks a
// person only when it covers enough of one label and no other label comes close, so an unclear
// name leaves the item unassigned rather than with the wrong person.
namespace AssigneeResolver {

inline constexpr double minimumScore = 0.7;
inline constexpr double ambiguityMargin = 0.05;
inline constexpr std::array<std::string_view, 4> selfAliases = {"you", "i", "me", "myself"};

AssigneeResolution resolve(const std::optional<std::string>& name, AssigneeType type,
                           const std::vector<ResolvedAttendee>& pool);

}  // namespace AssigneeResolver

// How alike two action-item descriptions are, by their word sets.
namespace ActionItemResemblance {

inline constexpr double threshold = 0.8;

// The Jaccard index of the two word sets; 0 when either has no words.
double similarity(const std::optional<std::string>& first,
                  const std::optional<std::string>& second);
// The first candidate with the highest similarity of at least the threshold.
std::optional<std::string> bestMatch(const std::optional<std::string>& description,
                                     const std::vector<std::string>& candidates);

}  // namespace ActionItemResemblance

// Whether the post-meeting review of extracted items shows now, later or not at all.
enum class ActionReviewPresentationDecision { none, present, deferred };

inline constexpr std::array<ActionReviewPresentationDecision, 3>
    allActionReviewPresentationDecisions = {ActionReviewPresentationDecision::none,
                                            ActionReviewPresentationDecision::present,
                                            ActionReviewPresentationDecision::deferred};

// "none", "present", "deferred".
std::string_view rawValue(ActionReviewPresentationDecision decision);
// Exact, case-sensitive match.
std::optional<ActionReviewPresentationDecision> actionReviewPresentationDecisionFromRawValue(
    std::string_view text);

namespace ActionReviewPolicy {

// `isReady` is asked only when nothing else keeps the review from showing now.
template <class Ready>
ActionReviewPresentationDecision decide(bool hasItems, bool isEnabled, bool isBusy, bool isBlocked,
                                        Ready&& isReady) {
    if (!(hasItems && isEnabled))
        return ActionReviewPresentationDecision::none;
    if (isBusy || isBlocked)
        return ActionReviewPresentationDecision::deferred;
    return isReady() ? ActionReviewPresentationDecision::present
                     : ActionReviewPresentationDecision::deferred;
}

}  // namespace ActionReviewPolicy

}  // namespace TembraCore
