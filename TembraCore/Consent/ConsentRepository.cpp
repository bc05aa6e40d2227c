#include "TembraCore/Consent/ConsentRepository.h"

#include <vector>

#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ConsentRepositories.h"

namespace TembraCore {

namespace consent_repository_detail {

const char* switchText(bool enabled) {
    return enabled ? "true" : "false";
}

// Folds the stored rows, in read order, into a snapshot; unreadable values never fail the read.
ConsentPolicySnapshot fold(const std::vector<ConsentPolicy>& rows) {
    // No row is kept for attendee notification: a snapshot never promises it.
    ConsentPolicySnapshot snapshot;
    for (const auto& row : rows) {
        const auto scope = consentPolicyScopeFromRawValue(row.scope);
        if (scope == ConsentPolicyScope::global) {
            snapshot.globalDefault = consentRuleFromRawValue(row.rule);
        } else if (scope == ConsentPolicyScope::person) {
            const auto rule = consentRuleFromRawValue(row.rule);
            if (row.scopeKey && rule)
                snapshot.personRules[*row.scopeKey] = *rule;
        } else if (scope == ConsentPolicyScope::dataHandling && row.scopeKey) {
            const auto field = dataHandlingFieldFromRawValue(*row.scopeKey);
            if (field == DataHandlingField::neverRecordAudio)
                snapshot.neverRecordAudio = AccountStateValues::boolean(row.rule);
            else if (field == DataHandlingField::redactPersonalEmails)
                snapshot.redactPersonalEmails = AccountStateValues::boolean(row.rule);
        }
    }
    return snapshot;
}

}  // namespace consent_repository_detail

void DefaultConsentNotifier::consentChanged(ConsentPolicyScope scope,
                                            const std::optional<std::string>& scopeKey) const {
    NotificationUserInfo info{
        {std::string(ConsentNotificationKey::scope), std::string(rawValue(scope))}};
    if (scopeKey)
        info.emplace(std::string(ConsentNotificationKey::scopeKey), *scopeKey);
    center_->post(std::string(consentChangedNotification), nullptr, std::move(info));
}

ConsentRepository::ConsentRepository(std::shared_ptr<ConsentPolicyRepository> policies,
                                     RetentionSettings retention,
                                     std::shared_ptr<const ConsentNotifying> notifier)
    : policies(std::move(policies)),
      retention(std::move(retention)),
      notifier(std::move(notifier)) {}

ConsentPolicySnapshot ConsentRepository::snapshot() const {
    return snapshot(std::nullopt).first;
}

std::pair<ConsentPolicySnapshot, std::optional<ConsentRule>> ConsentRepository::snapshot(
    const std::optional<std::string>& meetingKey) const {
    const auto rows = policies->allPolicies();
    auto snapshot = consent_repository_detail::fold(rows);
    snapshot.autoDeleteAfterDays = retention.retentionDays();
    snapshot.trashAutoDeleteAfterDays = retention.trashRetentionDays();

    std::optional<ConsentRule> override;
    if (meetingKey) {
        const auto meeting = rawValue(ConsentPolicyScope::meeting);
        for (const auto& row : rows) {
            if (row.scope == meeting && row.scopeKey == *meetingKey) {
                override = consentRuleFromRawValue(row.rule);
                break;
            }
        }
    }
    return {std::move(snapshot), override};
}

void ConsentRepository::upsert(ConsentPolicyScope scope, const std::optional<std::string>& scopeKey,
                               std::string rule) const {
    // The repository's insert is the upsert: the row of this scope and key keeps its id and takes
    // the new rule in one write transaction, so two writers can never leave two rows.
    ConsentPolicy policy;
    policy.scope = std::string(rawValue(scope));
    policy.scopeKey = scopeKey;
    policy.rule = std::move(rule);
    policies->insert(std::move(policy));
    notifier->consentChanged(scope, scopeKey);
}

void ConsentRepository::remove(ConsentPolicyScope scope,
                               const std::optional<std::string>& scopeKey) const {
    policies->delete_(std::string(rawValue(scope)), scopeKey);
    notifier->consentChanged(scope, scopeKey);
}

void ConsentRepository::setGlobalDefault(ConsentRule rule) const {
    upsert(ConsentPolicyScope::global, std::nullopt, std::string(rawValue(rule)));
}

void ConsentRepository::setPersonRule(const std::string& personId, ConsentRule rule) const {
    upsert(ConsentPolicyScope::person, personId, std::string(rawValue(rule)));
}

void ConsentRepository::removePersonRule(const std::string& personId) const {
    remove(ConsentPolicyScope::person, personId);
}

void ConsentRepository::setMeetingOverride(const std::string& meetingKey, ConsentRule rule) const {
    upsert(ConsentPolicyScope::meeting, meetingKey, std::string(rawValue(rule)));
}

void ConsentRepository::clearMeetingOverride(const std::string& meetingKey) const {
    remove(ConsentPolicyScope::meeting, meetingKey);
}

void ConsentRepository::setNeverRecordAudio(bool enabled) const {
    upsert(ConsentPolicyScope::dataHandling,
           std::string(rawValue(DataHandlingField::neverRecordAudio)),
           consent_repository_detail::switchText(enabled));
}

void ConsentRepository::setRedactPersonalEmails(bool enabled) const {
    upsert(ConsentPolicyScope::dataHandling,
           std::string(rawValue(DataHandlingField::redactPersonalEmails)),
           consent_repository_detail::switchText(enabled));
}

void ConsentRepository::setAutoDeleteAfterDays(std::int64_t days) const {
    retention.setRetentionDays(days);
    notifier->consentChanged(ConsentPolicyScope::dataHandling,
                             std::string(rawValue(RetentionSettings::Key::autoDeleteAfterDays)));
}

void ConsentRepository::setTrashAutoDeleteAfterDays(std::int64_t days) const {
    retention.setTrashRetentionDays(days);
    notifier->consentChanged(
        ConsentPolicyScope::dataHandling,
        std::string(rawValue(RetentionSettings::Key::trashAutoDeleteAfterDays)));
}

}  // namespace TembraCore
