#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

extern template class BaseRepository<AccountIdentity>;

// An identity resolved to its account; `didMint` when this call created the account.
struct ResolvedAccount {
    Account account;
    AccountIdentity identity;
    bool didMint = false;

    bool operator==(const ResolvedAccount&) const = default;
};

struct AccountWithIdentities {
    Account account;
    std::vector<AccountIdentity> identities;  // oldest first

    bool operator==(const AccountWithIdentities&) const = default;
};

// The local accounts ("accounts") and the sign-in identities that reach them
// ("account_identities") on the global file. Every write is one transaction of the base
// repository's authorized write, whose request names "account_identities" whatever it touches; a
// look-up and the inserts that depend on it share that transaction, so two sign-ins with one
// identity cannot both mint an account. Text arguments are used unchanged.
class AccountIdentityRepository final : public BaseRepository<AccountIdentity> {
  public:
    // Milliseconds since 1970; read once per write, before it starts.
    using Clock = std::function<std::int64_t()>;

    AccountIdentityRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                              std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                              bool hasAuditLog, RepositoryTelemetry telemetry, Clock clock);

    const Clock& clock() const { return clock_; }

    // The identity's account, the stored identity unchanged; otherwise a new account (a fresh
    // version 7 id whose primary subject is `providerSub`) with the identity. An identity whose
    // account row is gone fails on the identity's key and stores nothing.
    ResolvedAccount resolveOrMint(const std::string& provider, const std::string& providerSub,
                                  const std::optional<std::string>& email, bool emailVerified,
                                  const std::optional<std::string>& displayName);
    // Places the identity under an account id decided elsewhere, creating that account when it
    // has no row. An identity that belongs to another account, or whose account row is gone, is
    // refused: nothing is written, the refusal is logged and TembraError auth
    // `invalidCredentials` thrown.
    ResolvedAccount adoptAccount(const std::string& accountId, const std::string& provider,
                                 const std::string& providerSub,
                                 const std::optional<std::string>& email, bool emailVerified,
                                 const std::optional<std::string>& displayName);
    // A new account and identity without any look-up; an existing identity fails on its key.
    std::pair<Account, AccountIdentity> mintAccount(const std::string& provider,
                                                    const std::string& providerSub,
                                                    const std::optional<std::string>& email,
                                                    bool emailVerified,
                                                    const std::optional<std::string>& displayName);
    // Adds the identity to the account; one already there is returned unchanged. One of another
    // account throws TembraError auth `identityAlreadyLinked`.
    AccountIdentity link(const std::string& provider, const std::string& providerSub,
                         const std::optional<std::string>& email, bool emailVerified,
                         const std::string& accountId);
    void updateEmail(const std::string& provider, const std::string& providerSub,
                     const std::optional<std::string>& email, bool emailVerified);
    // Renames an account id wherever the account-level tables hold it: the account row, its
    // identities, its local identity's subject and every preference key of the account (a key
    // ending in "." and the id), a key already under the new id being replaced. Refused, with
    // nothing written, when `from` has no account or `to` already has one: logged, then
    // TembraError auth `invalidCredentials`.
    void rekeyAccount(const std::string& from, const std::string& to);
    // Removes the account's identities only once its account row is gone; returns how many.
    std::int64_t deleteOrphanIdentities(const std::string& accountId);
    // The account row; its identities go with it.
    void deleteAccount(const std::string& accountId);

    std::optional<Account> account(const std::string& accountId) const;
    std::vector<AccountIdentity> identities(const std::string& accountId) const;
    std::optional<AccountIdentity> identity(const std::string& provider,
                                            const std::string& providerSub) const;
    std::optional<std::string> accountId(const std::string& provider,
                                         const std::string& providerSub) const;
    // Accounts with an identity whose address canonicalises like `email`, each once, in the order
    // first met; nothing for an address that does not canonicalise.
    std::vector<Account> accounts(const std::string& forEmail) const;
    // Every account, oldest first, each with its identities; identities without an account are
    // left out.
    std::vector<AccountWithIdentities> allAccountsWithIdentities() const;

  private:
    Clock clock_;
};

}  // namespace TembraCore
