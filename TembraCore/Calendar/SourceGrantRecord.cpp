#include "TembraCore/Calendar/SourceGrantRecord.h"

#include <set>
#include <string>
#include <vector>

#include "TembraCore/Auth/ScopeSatisfaction.h"

namespace TembraCore::SourceGrantRecord {

std::optional<ConnectedAccount> recordingGrant(const ConnectedAccount& account,
                                               std::string_view grantedScopes, std::int64_t nowMs) {
    if (account.isAppleCalendar())
        return std::nullopt;
    const std::vector<std::string> granted = ScopeSatisfaction::grantedScopeList(grantedScopes);
    const std::vector<std::string> stored =
        ScopeSatisfaction::grantedScopeList(account.scopes.value_or(""));
    const bool sufficient =
        ScopeSatisfaction::isSatisfied({ScopeSatisfaction::Scope::calendarReadonly}, grantedScopes);

    std::optional<std::string> scopes = account.scopes;
    if (granted != stored) {
        std::string joined;
        for (const std::string& scope : granted)
            joined += (joined.empty() ? "" : " ") + scope;
        scopes = std::move(joined);
    }
    std::optional<std::int64_t> needsReconsent;
    if (!sufficient)
        needsReconsent = account.needsReconsent.value_or(nowMs);

    if (scopes == account.scopes && needsReconsent == account.needsReconsent)
        return std::nullopt;
    ConnectedAccount updated = account;
    updated.scopes = std::move(scopes);
    updated.needsReconsent = needsReconsent;
    return updated;
}

std::optional<ConnectedAccount> droppingWriteScope(const ConnectedAccount& account) {
    const std::set<std::string>& writeTokens =
        ScopeSatisfaction::acceptedTokens(ScopeSatisfaction::Scope::calendarEvents);
    const std::vector<std::string> stored =
        ScopeSatisfaction::grantedScopeList(account.scopes.value_or(""));
    std::string remaining;
    bool dropped = false;
    for (const std::string& scope : stored) {
        if (writeTokens.contains(scope)) {
            dropped = true;
            continue;
        }
        remaining += (remaining.empty() ? "" : " ") + scope;
    }
    if (!dropped)
        return std::nullopt;
    ConnectedAccount updated = account;
    updated.scopes = std::move(remaining);
    return updated;
}

}  // namespace TembraCore::SourceGrantRecord
