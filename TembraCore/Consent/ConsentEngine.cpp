#include "TembraCore/Consent/ConsentEngine.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace TembraCore {

namespace consent_engine_detail {

struct RuleMatch {
    const std::string* personId;
    ConsentRule rule;
};

ConsentReason reasonFor(ConsentScope scope, std::int64_t attendeeCount, std::string_view message) {
    return {std::move(scope), attendeeCount, 0, std::string(message)};
}

ConsentResolution oneOnOneRule(const ConsentEngineConfig& config, ConsentScope scope,
                               std::int64_t attendeeCount) {
    if (attendeeCount <= 1)
        return ConsentResolution::allow(std::move(scope));
    if (config.groupPolicyForOneOnOneOnly == ConsentEngineConfig::GroupPolicy::deny)
        return ConsentResolution::deny(
            reasonFor(std::move(scope), attendeeCount, ConsentMessages::onlyOneOnOnes));
    return ConsentResolution::askUser(
        reasonFor(std::move(scope), attendeeCount, ConsentMessages::askGroupMeeting));
}

ConsentResolution applyRule(const ConsentEngineConfig& config, ConsentRule rule, ConsentScope scope,
                            std::int64_t attendeeCount) {
    switch (rule) {
        case ConsentRule::always:
            return ConsentResolution::allow(std::move(scope));
        case ConsentRule::ask:
            return ConsentResolution::askUser(
                reasonFor(std::move(scope), attendeeCount, ConsentMessages::askToRecord));
        case ConsentRule::never:
            return ConsentResolution::deny(
                reasonFor(std::move(scope), attendeeCount, ConsentMessages::neverRuleApplies));
        case ConsentRule::recordOneOnOneOnly:
            return oneOnOneRule(config, std::move(scope), attendeeCount);
    }
    return ConsentResolution::askUser(
        reasonFor(std::move(scope), attendeeCount, ConsentMessages::askToRecord));
}

const RuleMatch* firstMatch(const std::vector<RuleMatch>& matches, ConsentRule rule) {
    const auto found = std::find_if(matches.begin(), matches.end(),
                                    [rule](const RuleMatch& match) { return match.rule == rule; });
    return found == matches.end() ? nullptr : &*found;
}

}  // namespace consent_engine_detail

ConsentResolution ConsentEngine::resolve(const MeetingConsentContext& context,
                                         const ConsentPolicySnapshot& snapshot) const {
    using consent_engine_detail::RuleMatch;
    const auto attendeeCount = static_cast<std::int64_t>(context.attendees.size());

    if (context.isAdHoc)
        return ConsentResolution::allow(ConsentScope::systemDefault());
    if (snapshot.neverRecordAudio)
        return ConsentResolution::deny(consent_engine_detail::reasonFor(
            ConsentScope::globalDefault(), attendeeCount, ConsentMessages::recordingOff));
    if (context.perMeetingOverride)
        return consent_engine_detail::applyRule(config, *context.perMeetingOverride,
                                                ConsentScope::perMeetingOverride(), attendeeCount);

    if (!snapshot.personRules.empty()) {
        std::vector<RuleMatch> matches;
        for (const auto& attendee : context.attendees) {
            if (!attendee.personId)
                continue;
            const auto rule = snapshot.personRules.find(*attendee.personId);
            if (rule != snapshot.personRules.end())
                matches.push_back({&*attendee.personId, rule->second});
        }
        if (!matches.empty()) {
            const auto neverCount = static_cast<std::int64_t>(std::count_if(
                matches.begin(), matches.end(),
                [](const RuleMatch& match) { return match.rule == ConsentRule::never; }));
            if (const auto* never = consent_engine_detail::firstMatch(matches, ConsentRule::never))
                return ConsentResolution::deny({ConsentScope::perPersonRule(*never->personId),
                                                attendeeCount, neverCount,
                                                neverRuleMessage(neverCount, attendeeCount)});
            if (const auto* ask = consent_engine_detail::firstMatch(matches, ConsentRule::ask))
                return ConsentResolution::askUser(
                    consent_engine_detail::reasonFor(ConsentScope::perPersonRule(*ask->personId),
                                                     attendeeCount, ConsentMessages::askToRecord));
            if (const auto* oneOnOne =
                    consent_engine_detail::firstMatch(matches, ConsentRule::recordOneOnOneOnly))
                return consent_engine_detail::oneOnOneRule(
                    config, ConsentScope::perPersonRule(*oneOnOne->personId), attendeeCount);
            return ConsentResolution::allow(ConsentScope::perPersonRule(*matches.front().personId));
        }
    }

    if (snapshot.globalDefault)
        return consent_engine_detail::applyRule(config, *snapshot.globalDefault,
                                                ConsentScope::globalDefault(), attendeeCount);
    return ConsentResolution::askUser(consent_engine_detail::reasonFor(
        ConsentScope::systemDefault(), attendeeCount, ConsentMessages::askToRecord));
}

std::string ConsentEngine::neverRuleMessage(std::int64_t neverCount, std::int64_t attendeeCount) {
    if (neverCount < 1 || attendeeCount < 1)
        return std::string(ConsentMessages::neverRuleApplies);
    return std::to_string(neverCount) + " of " + std::to_string(attendeeCount) + " " +
           (attendeeCount == 1 ? "attendee" : "attendees") + " have a never-record rule.";
}

}  // namespace TembraCore
