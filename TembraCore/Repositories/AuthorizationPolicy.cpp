#include "TembraCore/Repositories/AuthorizationPolicy.h"

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

std::string_view rawValue(AuthorizationDecision decision) {
    return decision == AuthorizationDecision::allow ? "allow" : "deny";
}

std::optional<AuthorizationDecision> authorizationDecisionFromRawValue(std::string_view text) {
    if (text == "allow")
        return AuthorizationDecision::allow;
    if (text == "deny")
        return AuthorizationDecision::deny;
    return std::nullopt;
}

void PermissiveLoggingPolicy::authorize(const AuthorizationRequest&) const {}

void PermissiveLoggingPolicy::record(const AuthorizationRequest& request,
                                     AuthorizationDecision decision, SQLite::Connection& db) const {
    if (!request.hasAuditLog)
        return;
    db.execute(
        "INSERT INTO authorization_audit_log (user_sub, operation, table_name, decision, "
        "detail, created_at_ms) VALUES (?, ?, ?, ?, ?, ?)",
        {request.identity.userSub, std::string(rawValue(request.op)), request.table,
         std::string(rawValue(decision)), std::string("permissive-default"),
         UTCClock::nowMillis()});
}

}  // namespace TembraCore
