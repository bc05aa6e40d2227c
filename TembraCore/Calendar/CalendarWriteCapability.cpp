#include "TembraCore/Calendar/CalendarWriteCapability.h"

#include "TembraCore/Calendar/CalendarSourceProvider.h"

namespace TembraCore::CalendarWriteCapability {

const std::set<ScopeSatisfaction::Scope>& writeScopes() {
    static const std::set<ScopeSatisfaction::Scope> scopes = {
        ScopeSatisfaction::Scope::calendarEvents};
    return scopes;
}

bool canWrite(const std::optional<std::string>& grantedScopes) {
    if (!grantedScopes || grantedScopes->empty())
        return false;
    return ScopeSatisfaction::isSatisfied(writeScopes(), *grantedScopes);
}

bool canWrite(const ConnectedAccount& account) {
    return canWrite(account.scopes);
}

bool canWrite(const ConnectedAccount& account, LocalCalendarAuthorization localAuthorization) {
    if (calendarSourceProviderFromRawValue(account.provider) == CalendarSourceProvider::apple)
        return localAuthorization == LocalCalendarAuthorization::fullAccess;
    return canWrite(account);
}

}  // namespace TembraCore::CalendarWriteCapability
