#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// An account that has signed in on this device (global file).
struct KnownAccount {
    static constexpr std::string_view databaseTableName = "known_accounts";
    static constexpr std::string_view primaryKeyColumn = "user_sub";

    std::string userSub;
    std::string provider;
    std::optional<std::string> displayName;
    std::optional<std::string> email;
    std::int64_t addedAt = 0;
    std::optional<std::int64_t> lastActiveAt;

    static KnownAccount make(std::string userSub, std::string provider, std::int64_t addedAt);

    static KnownAccount fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const KnownAccount&) const = default;
};

static_assert(ConfigRecord<KnownAccount>);

// The password of a local (device-only) sign-in (global file). Deleting the known account deletes
// it.
struct LocalCredential {
    static constexpr std::string_view databaseTableName = "local_credentials";
    static constexpr std::string_view primaryKeyColumn = "user_sub";

    std::string userSub;
    std::optional<std::string> passwordHash;
    std::optional<std::int64_t> createdAt;
    std::optional<std::int64_t> updatedAt;

    static LocalCredential make(std::string userSub, std::optional<std::string> passwordHash);

    static LocalCredential fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const LocalCredential&) const = default;
};

// One calendar source the account has connected: a Google account or the local calendar store.
struct ConnectedAccount {
    static constexpr std::string_view databaseTableName = "connected_accounts";
    static constexpr std::string_view primaryKeyColumn = "source_sub";

    std::string sourceSub;
    std::optional<std::string> email;
    std::optional<std::string> scopes;
    bool syncEnabled = true;
    std::string status = "active";
    std::string visibility = "visible";
    std::optional<std::string> hueOverride;
    std::optional<std::int64_t> lastSyncAtMs;
    std::optional<std::int64_t> createdAtMs;
    std::string provider = "google";
    std::optional<std::int64_t> needsReconsent;
    std::optional<std::string> defaultRemindersJson;

    static ConnectedAccount make(std::string sourceSub, std::optional<std::string> email,
                                 std::optional<std::string> scopes);

    // Whole, case-sensitive comparisons: any status but "active" is inactive, and any visibility
    // but "hidden" (even an unexpected one) is visible.
    bool isActiveAndVisible() const { return status == "active" && visibility != "hidden"; }
    bool isAppleCalendar() const { return provider == "apple"; }

    static ConnectedAccount fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const ConnectedAccount&) const = default;
};

// One authentication event of a session. `id` is absent until the row is inserted.
struct AuthSessionEntry {
    static constexpr std::string_view databaseTableName = "auth_sessions";

    std::optional<std::int64_t> id;
    std::optional<std::string> userSub;
    std::optional<std::string> provider;
    std::string event;
    std::int64_t createdAtMs = 0;

    static AuthSessionEntry fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const AuthSessionEntry&) const = default;
};

// One row of the authorisation audit trail. `id` is absent until the row is inserted.
struct AuthAuditEntry {
    static constexpr std::string_view databaseTableName = "authorization_audit_log";

    std::optional<std::int64_t> id;
    std::optional<std::string> userSub;
    std::string operation;
    std::optional<std::string> tableName;
    std::string decision;
    std::optional<std::string> detail;
    std::int64_t createdAtMs = 0;

    static AuthAuditEntry fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const AuthAuditEntry&) const = default;
};

// One account, the owner of one or more sign-in identities.
struct Account {
    static constexpr std::string_view databaseTableName = "accounts";
    static constexpr std::string_view primaryKeyColumn = "account_id";

    std::string accountId;
    std::string primaryUserSub;
    std::optional<std::string> displayName;
    std::int64_t createdAt = 0;

    static Account fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const Account&) const = default;
};

// One sign-in identity linked to an account. Its key is the pair (provider, providerSub), which a
// single key column cannot name, so writers address its rows by both columns themselves.
struct AccountIdentity {
    static constexpr std::string_view databaseTableName = "account_identities";

    std::string provider;
    std::string providerSub;
    std::optional<std::string> email;
    bool emailVerified = false;
    std::string accountId;
    std::int64_t addedAt = 0;

    static AccountIdentity fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const AccountIdentity&) const = default;
};

static_assert(ConfigRecord<LocalCredential> && ConfigRecord<ConnectedAccount> &&
              ConfigRecord<AuthSessionEntry> && ConfigRecord<AuthAuditEntry> &&
              ConfigRecord<Account> && ConfigRecord<AccountIdentity>);

}  // namespace TembraCore
