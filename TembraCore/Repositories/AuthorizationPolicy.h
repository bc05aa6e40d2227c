#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Database/SyncColumns.h"

namespace SQLite {
class Connection;
}

namespace TembraCore {

// What a repository asks before it writes.
struct AuthorizationRequest {
    MutationOp op = MutationOp::insert;
    IdentityContext identity;
    std::string table;
    bool hasAuditLog = false;

    bool operator==(const AuthorizationRequest&) const = default;
};

enum class AuthorizationDecision { allow, deny };

// "allow", "deny".
std::string_view rawValue(AuthorizationDecision decision);
std::optional<AuthorizationDecision> authorizationDecisionFromRawValue(std::string_view text);

// Decides every repository write and records the decision. `authorize` denies by throwing (the
// error is the reason); `record` runs inside the write transaction it records, so an allowed
// operation's audit row commits or rolls back with the operation itself.
class AuthorizationPolicy {
  public:
    virtual ~AuthorizationPolicy() = default;
    virtual void authorize(const AuthorizationRequest& request) const = 0;
    virtual void record(const AuthorizationRequest& request, AuthorizationDecision decision,
                        SQLite::Connection& db) const = 0;
};

// The policy the application composes: everything is allowed, and repositories with an audit log
// get one "authorization_audit_log" row per decision.
class PermissiveLoggingPolicy final : public AuthorizationPolicy {
  public:
    void authorize(const AuthorizationRequest& request) const override;
    void record(const AuthorizationRequest& request, AuthorizationDecision decision,
                SQLite::Connection& db) const override;

    bool operator==(const PermissiveLoggingPolicy&) const = default;
};

}  // namespace TembraCore
