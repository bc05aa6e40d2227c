#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace TembraCore {

// What the user wants done with recordings. The raw values are stored in "consent_policies".
enum class ConsentRule { always, ask, never, recordOneOnOneOnly };

inline constexpr std::array<ConsentRule, 4> allConsentRules = {
    ConsentRule::always, ConsentRule::ask, ConsentRule::never, ConsentRule::recordOneOnOneOnly};

// "always", "ask", "never", "record_one_on_one_only".
std::string_view rawValue(ConsentRule rule);
// Exact and case-sensitive; anything else is no rule.
std::optional<ConsentRule> consentRuleFromRawValue(std::string_view text);

// The level of the rule hierarchy that produced a decision; a person's rule names the person.
struct ConsentScope {
    enum class Kind { perMeetingOverride, perPersonRule, globalDefault, systemDefault };

    Kind kind = Kind::systemDefault;
    // Set only for `perPersonRule`: the people-directory id of the person whose rule decided.
    std::optional<std::string> personId;

    static ConsentScope perMeetingOverride() { return {Kind::perMeetingOverride, std::nullopt}; }
    static ConsentScope perPersonRule(std::string personId) {
        return {Kind::perPersonRule, std::move(personId)};
    }
    static ConsentScope globalDefault() { return {Kind::globalDefault, std::nullopt}; }
    static ConsentScope systemDefault() { return {Kind::systemDefault, std::nullopt}; }

    bool operator==(const ConsentScope&) const = default;
};

// Why a meeting is denied or must be asked about.
struct ConsentReason {
    ConsentScope scope;
    std::int64_t attendeeCount = 0;
    // Attendees that matched a per-person `never` rule; 0 unless such a rule decided.
    std::int64_t attendeesWithNeverRule = 0;
    // The user-facing sentence.
    std::string message;

    bool operator==(const ConsentReason&) const = default;
};

// The consent engine's answer.
struct ConsentResolution {
    struct Allow {
        ConsentScope scope;
        bool operator==(const Allow&) const = default;
    };
    struct Deny {
        ConsentReason reason;
        bool operator==(const Deny&) const = default;
    };
    struct AskUser {
        ConsentReason reason;
        bool operator==(const AskUser&) const = default;
    };

    std::variant<Allow, Deny, AskUser> value;

    static ConsentResolution allow(ConsentScope scope) { return {Allow{std::move(scope)}}; }
    static ConsentResolution deny(ConsentReason reason) { return {Deny{std::move(reason)}}; }
    static ConsentResolution askUser(ConsentReason reason) { return {AskUser{std::move(reason)}}; }

    // The scope that decided: the one `allow` carries, otherwise the reason's.
    const ConsentScope& scope() const;
    // The reason of a deny or an ask; nothing for allow.
    const ConsentReason* reason() const;

    bool operator==(const ConsentResolution&) const = default;
};

struct ConsentAttendee {
    // Absent when no live person holds the attendee's address.
    std::optional<std::string> personId;
    std::optional<std::string> email;

    bool operator==(const ConsentAttendee&) const = default;
};

// The meeting a decision is made for.
struct MeetingConsentContext {
    // The calendar event's id, also the key of the meeting's override rule.
    std::optional<std::string> sourceEventId;
    std::optional<std::string> transcriptionId;
    // In the caller's order; every entry counts, with or without a person id.
    std::vector<ConsentAttendee> attendees;
    std::optional<ConsentRule> perMeetingOverride;
    bool isAdHoc = false;

    bool operator==(const MeetingConsentContext&) const = default;
};

// Everything the engine reads about the user's policies, taken in one read. The member defaults
// are the shared default snapshot.
struct ConsentPolicySnapshot {
    std::optional<ConsentRule> globalDefault;
    std::unordered_map<std::string, ConsentRule> personRules;  // person id -> rule
    bool neverRecordAudio = false;
    bool redactPersonalEmails = true;
    bool notifyAttendees = false;
    std::int64_t autoDeleteAfterDays = 0;
    std::int64_t trashAutoDeleteAfterDays = 30;

    static const ConsentPolicySnapshot& defaultSnapshot();

    bool operator==(const ConsentPolicySnapshot&) const = default;
};

// Who or what produced an audited decision.
enum class ConsentAuditSource { ruleMatch, systemDefault, user };
// "rule-match", "system-default", "user".
std::string_view rawValue(ConsentAuditSource source);
std::optional<ConsentAuditSource> consentAuditSourceFromRawValue(std::string_view text);

enum class ConsentAuditEventType { decision, promptAnswer };
// "decision", "prompt_answer".
std::string_view rawValue(ConsentAuditEventType type);
std::optional<ConsentAuditEventType> consentAuditEventTypeFromRawValue(std::string_view text);

enum class ConsentAuditDecision { allow, deny, ask };
// "allow", "deny", "ask".
std::string_view rawValue(ConsentAuditDecision decision);
std::optional<ConsentAuditDecision> consentAuditDecisionFromRawValue(std::string_view text);

// The level a stored policy row belongs to: the `scope` column and the notification's "scope".
enum class ConsentPolicyScope { global, person, meeting, dataHandling };
// "global", "person", "meeting", "data_handling".
std::string_view rawValue(ConsentPolicyScope scope);
std::optional<ConsentPolicyScope> consentPolicyScopeFromRawValue(std::string_view text);

// The data-handling switches: the `scope_key` of a "data_handling" row.
enum class DataHandlingField { neverRecordAudio, redactPersonalEmails, notifyAttendees };

inline constexpr std::array<DataHandlingField, 3> allDataHandlingFields = {
    DataHandlingField::neverRecordAudio, DataHandlingField::redactPersonalEmails,
    DataHandlingField::notifyAttendees};

// "never_record_audio", "redact_personal_emails", "notify_attendees".
std::string_view rawValue(DataHandlingField field);
std::optional<DataHandlingField> dataHandlingFieldFromRawValue(std::string_view text);

struct ConsentEngineConfig {
    // What a `recordOneOnOneOnly` rule does with a meeting of two or more attendees.
    enum class GroupPolicy { ask, deny };

    GroupPolicy groupPolicyForOneOnOneOnly = GroupPolicy::ask;

    bool operator==(const ConsentEngineConfig&) const = default;
};

}  // namespace TembraCore
