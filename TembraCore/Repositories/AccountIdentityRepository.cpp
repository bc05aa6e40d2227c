#include "TembraCore/Repositories/AccountIdentityRepository.h"

#include <map>
#include <set>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/People/EmailCanonicalizer.h"

namespace TembraCore {

template class BaseRepository<AccountIdentity>;

namespace account_identity_repository_detail {

constexpr const char* identityLookup =
    "SELECT * FROM account_identities WHERE provider = ? AND provider_sub = ?";

std::optional<AccountIdentity> findIdentity(SQLite::Connection& db, const std::string& provider,
                                            const std::string& providerSub) {
    const auto row = db.fetchOne(identityLookup, {provider, providerSub});
    if (!row)
        return std::nullopt;
    return AccountIdentity::fromRow(*row);
}

std::optional<Account> findAccount(SQLite::Connection& db, const std::string& accountId) {
    const auto row = db.fetchOne("SELECT * FROM accounts WHERE account_id = ?", {accountId});
    if (!row)
        return std::nullopt;
    return Account::fromRow(*row);
}

SQLite::Arguments bindingsOf(const ColumnValues& columns) {
    std::vector<SQLite::Value> values;
    for (const auto& [name, value] : columns)
        values.push_back(value);
    return SQLite::Arguments(std::move(values));
}

// Plain inserts: any conflict fails the statement.
template <class Record>
void insertPlain(SQLite::Connection& db, const Record& record) {
    const auto columns = record.columnValues();
    db.execute(repositoryInsertStatement(Record::databaseTableName, columns, InsertConflict::abort),
               bindingsOf(columns));
}

AccountIdentity makeIdentity(const std::string& provider, const std::string& providerSub,
                             const std::optional<std::string>& email, bool emailVerified,
                             const std::string& accountId, std::int64_t now) {
    return AccountIdentity{provider, providerSub, email, emailVerified, accountId, now};
}

std::pair<Account, AccountIdentity> mint(
    SQLite::Connection& db, const std::string& accountId, const std::string& provider,
    const std::string& providerSub, const std::optional<std::string>& email, bool emailVerified,
    const std::optional<std::string>& displayName, std::int64_t now) {
    const Account account{accountId, providerSub, displayName, now};
    const auto identity = makeIdentity(provider, providerSub, email, emailVerified, accountId, now);
    insertPlain(db, account);
    insertPlain(db, identity);
    return {account, identity};
}

}  // namespace account_identity_repository_detail

AccountIdentityRepository::AccountIdentityRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, bool hasAuditLog,
    RepositoryTelemetry telemetry, Clock clock)
    : BaseRepository(std::move(pool), std::move(identity), std::move(authorizationPolicy),
                     hasAuditLog, std::move(telemetry)),
      clock_(std::move(clock)) {}

ResolvedAccount AccountIdentityRepository::resolveOrMint(
    const std::string& provider, const std::string& providerSub,
    const std::optional<std::string>& email, bool emailVerified,
    const std::optional<std::string>& displayName) {
    const std::int64_t now = clock_();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        if (auto existing =
                account_identity_repository_detail::findIdentity(db, provider, providerSub)) {
            if (auto account =
                    account_identity_repository_detail::findAccount(db, existing->accountId))
                return ResolvedAccount{std::move(*account), std::move(*existing), false};
        }
        auto [account, identity] = account_identity_repository_detail::mint(
            db, UUIDv7::make().text(), provider, providerSub, email, emailVerified, displayName,
            now);
        return ResolvedAccount{std::move(account), std::move(identity), true};
    });
}

ResolvedAccount AccountIdentityRepository::adoptAccount(
    const std::string& accountId, const std::string& provider, const std::string& providerSub,
    const std::optional<std::string>& email, bool emailVerified,
    const std::optional<std::string>& displayName) {
    const std::int64_t now = clock_();
    auto resolved =
        write(MutationOp::insert, [&](SQLite::Connection& db) -> std::optional<ResolvedAccount> {
            auto account = account_identity_repository_detail::findAccount(db, accountId);
            if (auto existing =
                    account_identity_repository_detail::findIdentity(db, provider, providerSub)) {
                if (existing->accountId != accountId || !account)
                    return std::nullopt;
                return ResolvedAccount{std::move(*account), std::move(*existing), false};
            }
            if (account) {
                const auto identity = account_identity_repository_detail::makeIdentity(
                    provider, providerSub, email, emailVerified, accountId, now);
                account_identity_repository_detail::insertPlain(db, identity);
                return ResolvedAccount{std::move(*account), identity, false};
            }
            auto [created, identity] = account_identity_repository_detail::mint(
                db, accountId, provider, providerSub, email, emailVerified, displayName, now);
            return ResolvedAccount{std::move(created), std::move(identity), true};
        });
    if (!resolved) {
        TembraLogger("auth").error(
            "adoptAccount refused — login maps to a different local account (pre-pivot id). "
            "Delete the stale local account and sign in fresh.");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    return std::move(*resolved);
}

std::pair<Account, AccountIdentity> AccountIdentityRepository::mintAccount(
    const std::string& provider, const std::string& providerSub,
    const std::optional<std::string>& email, bool emailVerified,
    const std::optional<std::string>& displayName) {
    const std::int64_t now = clock_();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        return account_identity_repository_detail::mint(db, UUIDv7::make().text(), provider,
                                                        providerSub, email, emailVerified,
                                                        displayName, now);
    });
}

AccountIdentity AccountIdentityRepository::link(const std::string& provider,
                                                const std::string& providerSub,
                                                const std::optional<std::string>& email,
                                                bool emailVerified, const std::string& accountId) {
    const std::int64_t now = clock_();
    auto linked =
        write(MutationOp::insert, [&](SQLite::Connection& db) -> std::optional<AccountIdentity> {
            if (auto existing =
                    account_identity_repository_detail::findIdentity(db, provider, providerSub)) {
                if (existing->accountId != accountId)
                    return std::nullopt;
                return existing;
            }
            const auto identity = account_identity_repository_detail::makeIdentity(
                provider, providerSub, email, emailVerified, accountId, now);
            account_identity_repository_detail::insertPlain(db, identity);
            return identity;
        });
    if (!linked)
        throw TembraError(TembraError::Auth::identityAlreadyLinked);
    return std::move(*linked);
}

void AccountIdentityRepository::updateEmail(const std::string& provider,
                                            const std::string& providerSub,
                                            const std::optional<std::string>& email,
                                            bool emailVerified) {
    write(MutationOp::update, [&](SQLite::Connection& db) {
        db.execute(
            "UPDATE account_identities SET email = ?, email_verified = ?\n"
            "WHERE provider = ? AND provider_sub = ?",
            {email ? SQLite::Value(*email) : SQLite::Value(), std::int64_t{emailVerified ? 1 : 0},
             provider, providerSub});
    });
}

void AccountIdentityRepository::rekeyAccount(const std::string& from, const std::string& to) {
    const bool moved = write(MutationOp::update, [&](SQLite::Connection& db) {
        if (!account_identity_repository_detail::findAccount(db, from) ||
            account_identity_repository_detail::findAccount(db, to))
            return false;
        // Identities refer to accounts: between the renames the reference is broken, so its
        // check waits for the commit.
        db.execute("PRAGMA defer_foreign_keys = ON");
        db.execute("UPDATE accounts SET account_id = ? WHERE account_id = ?", {to, from});
        db.execute("UPDATE account_identities SET account_id = ? WHERE account_id = ?", {to, from});
        // A local identity's subject is its account id.
        db.execute(
            "UPDATE account_identities SET provider_sub = ? WHERE provider = 'local' AND "
            "provider_sub = ?",
            {to, from});
        // Every preference of the account, not only the mode keys: the onboarding state, the
        // action-review switch and the welcome flag would otherwise stay behind under the old id
        // and outlive the account's deletion. Lengths are in characters, as SQLite counts them.
        const std::string oldSuffix = "." + from;
        db.execute(
            "UPDATE OR REPLACE app_prefs SET key = substr(key, 1, length(key) - length(?)) || ? "
            "WHERE length(key) >= length(?) AND substr(key, -length(?)) = ?",
            {from, to, oldSuffix, oldSuffix, oldSuffix});
        return true;
    });
    if (!moved) {
        TembraLogger("auth").error(
            "account re-key refused — source absent or target account already exists locally");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
}

std::int64_t AccountIdentityRepository::deleteOrphanIdentities(const std::string& accountId) {
    return write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute(
            "DELETE FROM account_identities\n"
            "WHERE account_id = ? AND NOT EXISTS (SELECT 1 FROM accounts WHERE account_id = ?)",
            {accountId, accountId});
        return static_cast<std::int64_t>(db.changes());
    });
}

void AccountIdentityRepository::deleteAccount(const std::string& accountId) {
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM accounts WHERE account_id = ?", {accountId});
    });
}

std::optional<Account> AccountIdentityRepository::account(const std::string& accountId) const {
    return read([&](SQLite::Connection& db) {
        return account_identity_repository_detail::findAccount(db, accountId);
    });
}

std::vector<AccountIdentity> AccountIdentityRepository::identities(
    const std::string& accountId) const {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM account_identities WHERE account_id = ? ORDER BY added_at ASC",
            {accountId});
    });
}

std::optional<AccountIdentity> AccountIdentityRepository::identity(
    const std::string& provider, const std::string& providerSub) const {
    return read([&](SQLite::Connection& db) {
        return account_identity_repository_detail::findIdentity(db, provider, providerSub);
    });
}

std::optional<std::string> AccountIdentityRepository::accountId(
    const std::string& provider, const std::string& providerSub) const {
    return read([&](SQLite::Connection& db) {
        return db.fetchText(
            "SELECT account_id FROM account_identities WHERE provider = ? AND provider_sub = ?",
            {provider, providerSub});
    });
}

std::vector<Account> AccountIdentityRepository::accounts(const std::string& forEmail) const {
    const auto canonical = EmailCanonicalizer::canonicalize(forEmail);
    if (canonical.address() == nullptr)
        return {};
    const std::string wanted = *canonical.address();
    return read([&](SQLite::Connection& db) {
        std::vector<Account> found;
        std::set<std::string> seen;
        for (const auto& identity :
             fetchRecords(db, "SELECT * FROM account_identities WHERE email IS NOT NULL")) {
            const auto address = EmailCanonicalizer::canonicalize(identity.email.value_or(""));
            if (address.address() == nullptr || *address.address() != wanted)
                continue;
            if (!seen.insert(identity.accountId).second)
                continue;
            if (auto account =
                    account_identity_repository_detail::findAccount(db, identity.accountId))
                found.push_back(std::move(*account));
        }
        return found;
    });
}

std::vector<AccountWithIdentities> AccountIdentityRepository::allAccountsWithIdentities() const {
    return read([&](SQLite::Connection& db) {
        std::map<std::string, std::vector<AccountIdentity>> byAccount;
        for (auto& identity :
             fetchRecords(db, "SELECT * FROM account_identities ORDER BY added_at ASC"))
            byAccount[identity.accountId].push_back(std::move(identity));
        std::vector<AccountWithIdentities> all;
        for (const auto& row : db.fetchAll("SELECT * FROM accounts ORDER BY created_at ASC")) {
            auto account = Account::fromRow(row);
            auto identities = std::move(byAccount[account.accountId]);
            all.push_back({std::move(account), std::move(identities)});
        }
        return all;
    });
}

}  // namespace TembraCore
