#include "TembraCore/Consent/ConsentModel.h"

#include <utility>

namespace TembraCore {

namespace consent_model_detail {

template <class Enum, std::size_t N>
using RawTable = std::array<std::pair<Enum, std::string_view>, N>;

template <class Enum, std::size_t N>
std::string_view lookupRaw(const RawTable<Enum, N>& table, Enum value) {
    for (const auto& [candidate, text] : table)
        if (candidate == value)
            return text;
    return {};
}

template <class Enum, std::size_t N>
std::optional<Enum> lookupValue(const RawTable<Enum, N>& table, std::string_view text) {
    for (const auto& [candidate, raw] : table)
        if (raw == text)
            return candidate;
    return std::nullopt;
}

constexpr RawTable<ConsentRule, 4> rules = {
    {{ConsentRule::always, "always"},
     {ConsentRule::ask, "ask"},
     {ConsentRule::never, "never"},
     {ConsentRule::recordOneOnOneOnly, "record_one_on_one_only"}}};

constexpr RawTable<ConsentAuditSource, 3> sources = {
    {{ConsentAuditSource::ruleMatch, "rule-match"},
     {ConsentAuditSource::systemDefault, "system-default"},
     {ConsentAuditSource::user, "user"}}};

constexpr RawTable<ConsentAuditEventType, 2> eventTypes = {
    {{ConsentAuditEventType::decision, "decision"},
     {ConsentAuditEventType::promptAnswer, "prompt_answer"}}};

constexpr RawTable<ConsentAuditDecision, 3> decisions = {{{ConsentAuditDecision::allow, "allow"},
                                                          {ConsentAuditDecision::deny, "deny"},
                                                          {ConsentAuditDecision::ask, "ask"}}};

constexpr RawTable<ConsentPolicyScope, 4> policyScopes = {
    {{ConsentPolicyScope::global, "global"},
     {ConsentPolicyScope::person, "person"},
     {ConsentPolicyScope::meeting, "meeting"},
     {ConsentPolicyScope::dataHandling, "data_handling"}}};

constexpr RawTable<DataHandlingField, 3> dataHandlingFields = {
    {{DataHandlingField::neverRecordAudio, "never_record_audio"},
     {DataHandlingField::redactPersonalEmails, "redact_personal_emails"},
     {DataHandlingField::notifyAttendees, "notify_attendees"}}};

}  // namespace consent_model_detail

std::string_view rawValue(ConsentRule rule) {
    return consent_model_detail::lookupRaw(consent_model_detail::rules, rule);
}

std::optional<ConsentRule> consentRuleFromRawValue(std::string_view text) {
    return consent_model_detail::lookupValue(consent_model_detail::rules, text);
}

const ConsentScope& ConsentResolution::scope() const {
    if (const auto* allowed = std::get_if<Allow>(&value))
        return allowed->scope;
    return reason()->scope;
}

const ConsentReason* ConsentResolution::reason() const {
    if (const auto* denied = std::get_if<Deny>(&value))
        return &denied->reason;
    if (const auto* asked = std::get_if<AskUser>(&value))
        return &asked->reason;
    return nullptr;
}

const ConsentPolicySnapshot& ConsentPolicySnapshot::defaultSnapshot() {
    static const ConsentPolicySnapshot snapshot;
    return snapshot;
}

std::string_view rawValue(ConsentAuditSource source) {
    return consent_model_detail::lookupRaw(consent_model_detail::sources, source);
}

std::optional<ConsentAuditSource> consentAuditSourceFromRawValue(std::string_view text) {
    return consent_model_detail::lookupValue(consent_model_detail::sources, text);
}

std::string_view rawValue(ConsentAuditEventType type) {
    return consent_model_detail::lookupRaw(consent_model_detail::eventTypes, type);
}

std::optional<ConsentAuditEventType> consentAuditEventTypeFromRawValue(std::string_view text) {
    return consent_model_detail::lookupValue(consent_model_detail::eventTypes, text);
}

std::string_view rawValue(ConsentAuditDecision decision) {
    return consent_model_detail::lookupRaw(consent_model_detail::decisions, decision);
}

std::optional<ConsentAuditDecision> consentAuditDecisionFromRawValue(std::string_view text) {
    return consent_model_detail::lookupValue(consent_model_detail::decisions, text);
}

std::string_view rawValue(ConsentPolicyScope scope) {
    return consent_model_detail::lookupRaw(consent_model_detail::policyScopes, scope);
}

std::optional<ConsentPolicyScope> consentPolicyScopeFromRawValue(std::string_view text) {
    return consent_model_detail::lookupValue(consent_model_detail::policyScopes, text);
}

std::string_view rawValue(DataHandlingField field) {
    return consent_model_detail::lookupRaw(consent_model_detail::dataHandlingFields, field);
}

std::optional<DataHandlingField> dataHandlingFieldFromRawValue(std::string_view text) {
    return consent_model_detail::lookupValue(consent_model_detail::dataHandlingFields, text);
}

}  // namespace TembraCore
