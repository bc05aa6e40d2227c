#pragma once

// The authentication trail of an account, written into that account's own file: one
// "auth_sessions" row per session event and one "authorization_audit_log" row per decision of the
// authentication service, each echoed as one line on the "auth" category. Made afresh for each
// operation that opened an account file, and dropped when it ends.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace SQLite {
class Pool;
}

namespace TembraCore {

class AuthAuditRepository;
class AuthSessionRepository;

class AuthAudit {
  public:
    enum class Event { signIn, signOut, restore, refresh, scopeRejected, reauthBlocked, link };

    // Both repositories over the account's pool, with the permissive policy, without audit rows of
    // their own (an audit write must not audit itself) and without telemetry. The authentication
    // service and the link service build their trail with this.
    static AuthAudit make(std::shared_ptr<SQLite::Pool> accountPool, IdentityContext identity);

    AuthAudit(std::shared_ptr<AuthSessionRepository> sessions,
              std::shared_ptr<AuthAuditRepository> audit);

    // One "auth_sessions" row stamped now (ms since 1970); the log line only once it is stored.
    // Throws the repository's error.
    void session(Event event, const std::optional<std::string>& userSub,
                 std::optional<AuthProviderKind> provider) const;
    // One "authorization_audit_log" row with the event as operation and no table name; the log
    // line only once it is stored. Throws the repository's error.
    void record(Event event, const std::optional<std::string>& userSub, const std::string& outcome,
                const std::optional<std::string>& detail) const;

  private:
    std::shared_ptr<AuthSessionRepository> sessions_;
    std::shared_ptr<AuthAuditRepository> audit_;
    TembraLogger log_{"auth"};
};

// "signin", "signout", "restore", "auth.refresh", "auth.scope_rejected", "auth.reauth_blocked",
// "auth.link": the stored and logged text.
std::string_view rawValue(AuthAudit::Event event);
// Exact, case-sensitive match of one of the seven texts.
std::optional<AuthAudit::Event> authAuditEventFromRawValue(std::string_view text);

}  // namespace TembraCore
