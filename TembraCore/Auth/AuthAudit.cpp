#include "TembraCore/Auth/AuthAudit.h"

#include <array>
#include <utility>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/AuthLogRepositories.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"

namespace TembraCore {

namespace auth_audit_detail {

constexpr std::array<std::pair<AuthAudit::Event, std::string_view>, 7> eventTexts{{
    {AuthAudit::Event::signIn, "signin"},
    {AuthAudit::Event::signOut, "signout"},
    {AuthAudit::Event::restore, "restore"},
    {AuthAudit::Event::refresh, "auth.refresh"},
    {AuthAudit::Event::scopeRejected, "auth.scope_rejected"},
    {AuthAudit::Event::reauthBlocked, "auth.reauth_blocked"},
    {AuthAudit::Event::link, "auth.link"},
}};

}  // namespace auth_audit_detail

std::string_view rawValue(AuthAudit::Event event) {
    for (const auto& [candidate, text] : auth_audit_detail::eventTexts)
        if (candidate == event)
            return text;
    return {};
}

std::optional<AuthAudit::Event> authAuditEventFromRawValue(std::string_view text) {
    for (const auto& [event, candidate] : auth_audit_detail::eventTexts)
        if (candidate == text)
            return event;
    return std::nullopt;
}

AuthAudit AuthAudit::make(std::shared_ptr<SQLite::Pool> accountPool, IdentityContext identity) {
    const std::shared_ptr<const AuthorizationPolicy> policy =
        std::make_shared<PermissiveLoggingPolicy>();
    auto sessions = std::make_shared<AuthSessionRepository>(accountPool, identity, policy, false,
                                                            RepositoryTelemetry());
    auto audit = std::make_shared<AuthAuditRepository>(std::move(accountPool), std::move(identity),
                                                       policy, false, RepositoryTelemetry());
    return AuthAudit(std::move(sessions), std::move(audit));
}

AuthAudit::AuthAudit(std::shared_ptr<AuthSessionRepository> sessions,
                     std::shared_ptr<AuthAuditRepository> audit)
    : sessions_(std::move(sessions)), audit_(std::move(audit)) {}

void AuthAudit::session(Event event, const std::optional<std::string>& userSub,
                        std::optional<AuthProviderKind> provider) const {
    AuthSessionEntry entry;
    entry.userSub = userSub;
    if (provider)
        entry.provider = std::string(rawValue(*provider));
    entry.event = std::string(rawValue(event));
    entry.createdAtMs = UTCClock::nowMillis();
    sessions_->insert(std::move(entry));
    log_.info("auth session: " + std::string(rawValue(event)) +
              " provider=" + std::string(provider ? rawValue(*provider) : "none"));
}

void AuthAudit::record(Event event, const std::optional<std::string>& userSub,
                       const std::string& outcome, const std::optional<std::string>& detail) const {
    AuthAuditEntry entry;
    entry.userSub = userSub;
    entry.operation = std::string(rawValue(event));
    entry.decision = outcome;
    entry.detail = detail;
    entry.createdAtMs = UTCClock::nowMillis();
    audit_->insert(std::move(entry));
    log_.info("auth audit: " + std::string(rawValue(event)) + " outcome=" + outcome);
}

}  // namespace TembraCore
