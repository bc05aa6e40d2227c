#include "TembraCore/Accounts/AccountDeletionJob.h"

#include <optional>
#include <utility>

#include "TembraCore/Accounts/AccountNotifying.h"
#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Sync/AccountZoneTeardown.h"

namespace TembraCore {
namespace account_deletion_job {

// The account's keychain items: each identity's sign-in tokens by provider, in identity order,
// then the account's three gateway items.
std::vector<KeychainKey> keychainItems(const std::string& accountId,
                                       const std::vector<AccountIdentity>& identities) {
    std::vector<KeychainKey> keys;
    for (const AccountIdentity& identity : identities) {
        if (identity.provider == "google") {
            for (auto slot : allGoogleTokenSlots())
                keys.push_back(KeychainKey::googleToken(identity.providerSub, slot));
        } else if (identity.provider == "apple") {
            keys.push_back(KeychainKey::appleIDToken(identity.providerSub));
            keys.push_back(KeychainKey::appleCredentialUser(identity.providerSub));
        }
    }
    for (auto slot : {KeychainKey::GatewayTokenSlot::access, KeychainKey::GatewayTokenSlot::refresh,
                      KeychainKey::GatewayTokenSlot::expiresAt})
        keys.push_back(KeychainKey::gatewayToken(accountId, slot));
    return keys;
}

std::vector<std::string> providerSubs(const std::vector<AccountIdentity>& identities) {
    std::vector<std::string> subs;
    for (const AccountIdentity& identity : identities)
        subs.push_back(identity.providerSub);
    return subs;
}

// The identity rows, or nothing when they cannot be read.
std::optional<std::vector<AccountIdentity>> readIdentities(const AccountIdentityRepository& repo,
                                                           const std::string& accountId) {
    try {
        return repo.identities(accountId);
    } catch (...) {
        return std::nullopt;
    }
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace account_deletion_job

namespace adj = account_deletion_job;

std::string accountZoneName(const std::string& accountId) {
    return "tembra-" + shortSHA256Hex(accountId);
}

AccountDeletionJob::AccountDeletionJob(
    std::shared_ptr<AccountIdentityRepository> accountIdentities,
    std::shared_ptr<KnownAccountRepository> knownAccounts,
    std::shared_ptr<DatabaseManager> databaseManager, ActivePointer activePointer,
    std::shared_ptr<AppPrefsRepository> prefs, std::shared_ptr<KeychainManaging> keychain,
    std::shared_ptr<AccountZoneTeardown> zoneTeardown, ServerDeletion serverDeletion,
    ClearSyncZoneState clearSyncZoneState, std::shared_ptr<const AccountNotifying> notifier)
    : accountIdentities_(std::move(accountIdentities)),
      knownAccounts_(std::move(knownAccounts)),
      databaseManager_(std::move(databaseManager)),
      activePointer_(std::move(activePointer)),
      prefs_(std::move(prefs)),
      keychain_(std::move(keychain)),
      zoneTeardown_(std::move(zoneTeardown)),
      serverDeletion_(std::move(serverDeletion)),
      clearSyncZoneState_(std::move(clearSyncZoneState)),
      notifier_(std::move(notifier)) {}

Async::Task<AccountDeletionJob::Result> AccountDeletionJob::run(std::string accountId) {
    if (serverDeletion_) {
        co_await serverDeletion_();
        log_.info("account-delete: server deletion converged; proceeding to local teardown");
    }
    const std::optional<Account> row = accountIdentities_->account(accountId);
    if (!row) {
        Result leftovers = co_await cleanup(accountId);
        co_return leftovers;
    }

    Result result;
    result.accountId = accountId;
    result.accountRowExisted = true;
    // Unread identities would lose their tokens and known-account rows for good once the row's
    // cascade takes them: the run stays partial so a re-run reads them again.
    const std::optional<std::vector<AccountIdentity>> read =
        adj::readIdentities(*accountIdentities_, accountId);
    const bool identitiesRead = read.has_value();
    const std::vector<AccountIdentity> identities = read.value_or(std::vector<AccountIdentity>{});

    bool zoneDone = true;
    if (zoneTeardown_) {
        bool tornDown = true;
        try {
            auto teardown = zoneTeardown_->tearDownZone(accountZoneName(accountId));
            co_await std::move(teardown);
        } catch (...) {
            tornDown = false;
        }
        if (tornDown) {
            result.zoneTornDown = true;
        } else {
            log_.error("account-delete: zone teardown failed; will retry on re-run");
            zoneDone = false;
        }
    }

    const bool zoneStateCleared = co_await clearSyncZoneState_(accountId, row->primaryUserSub);
    if (!zoneStateCleared)
        log_.warn(
            "account-delete: sync_zone_state clear failed; directory removal is the backstop");

    bool directoryRemoved = true;
    try {
        co_await databaseManager_->removeAccountDirectory(accountId);
    } catch (...) {
        directoryRemoved = false;
    }
    if (!directoryRemoved)
        log_.error("account-delete: directory removal failed; continuing");
    result.directoryRemoved = directoryRemoved;

    std::vector<std::string> aliases = adj::providerSubs(identities);
    aliases.push_back(row->primaryUserSub);
    bool stubsDone = true;
    try {
        result.stubsRemoved =
            co_await databaseManager_->removeRetiredAccountStubs(accountId, std::move(aliases));
    } catch (...) {
        stubsDone = false;
    }
    if (!stubsDone) {
        result.stubsRemoved = 0;
        log_.error("account-delete: retired stub removal failed; will retry on re-run");
    }

    const std::vector<KeychainKey> items = adj::keychainItems(accountId, identities);
    for (const KeychainKey& key : items) {
        try {
            keychain_->delete_(key);
            ++result.keychainSlotsDeleted;
        } catch (...) {
            log_.error("account-delete: keychain slot delete failed; will retry on re-run");
        }
    }

    removeKnownAccounts(identities, result);
    const bool prefsDone = removeAccountPrefs(accountId, result);

    bool complete = identitiesRead && zoneDone && directoryRemoved && stubsDone && prefsDone &&
                    result.keychainSlotsDeleted == static_cast<std::int64_t>(items.size()) &&
                    result.knownAccountsRemoved == static_cast<std::int64_t>(identities.size());
    if (complete) {
        try {
            accountIdentities_->deleteAccount(accountId);
        } catch (...) {
            complete = false;
            log_.error("account-delete: accounts-row delete failed (re-run converges)");
        }
    }
    if (complete) {
        result.identitiesRemoved = static_cast<std::int64_t>(identities.size());
        result.pointerCleared = clearPointerIfOwned(identities);
    }

    log_.info(std::string("account-delete ") +
              (complete ? "complete" : "PARTIAL \u2014 re-run to converge") + ": " +
              std::to_string(result.identitiesRemoved) + " identities, " +
              std::to_string(result.knownAccountsRemoved) + " known, " +
              std::to_string(result.keychainSlotsDeleted) + " keychain slots, zone=" +
              adj::flag(result.zoneTornDown) + ", dir=" + adj::flag(result.directoryRemoved) +
              ", stubs=" + std::to_string(result.stubsRemoved) +
              ", prefs=" + std::to_string(result.prefsRemoved));
    if (complete)
        notifier_->post(accountDeletedNotification);
    co_return result;
}

Async::Task<AccountDeletionJob::Result> AccountDeletionJob::cleanup(std::string accountId) {
    Result result;
    result.accountId = accountId;
    const std::optional<std::vector<AccountIdentity>> read =
        adj::readIdentities(*accountIdentities_, accountId);
    const std::vector<AccountIdentity> orphans = read.value_or(std::vector<AccountIdentity>{});

    bool stubsDone = true;
    try {
        result.stubsRemoved = co_await databaseManager_->removeRetiredAccountStubs(
            accountId, adj::providerSubs(orphans));
    } catch (...) {
        stubsDone = false;
    }
    if (!stubsDone) {
        result.stubsRemoved = 0;
        log_.error("account-delete: retired stub removal failed; will retry on re-run");
    }

    std::int64_t attempted = 0;
    for (const KeychainKey& key : adj::keychainItems(accountId, orphans)) {
        bool present = true;
        try {
            present = keychain_->read(key).has_value();
        } catch (...) {
            // Unreadable: delete it all the same.
        }
        if (!present)
            continue;
        ++attempted;
        try {
            keychain_->delete_(key);
            ++result.keychainSlotsDeleted;
        } catch (...) {
            log_.error(
                "account-delete: leftover keychain slot delete failed; will retry on re-run");
        }
    }

    removeKnownAccounts(orphans, result);
    const bool prefsDone = removeAccountPrefs(accountId, result);

    const bool clean = read.has_value() && prefsDone && stubsDone &&
                       result.keychainSlotsDeleted == attempted &&
                       result.knownAccountsRemoved == static_cast<std::int64_t>(orphans.size());
    if (clean) {
        if (!orphans.empty()) {
            try {
                result.identitiesRemoved = accountIdentities_->deleteOrphanIdentities(accountId);
            } catch (...) {
                log_.error("account-delete: orphan identity delete failed (re-run converges)");
            }
        }
        result.pointerCleared = clearPointerIfOwned(orphans);
    }

    log_.info("account-delete: account row already absent \u2014 " +
              std::to_string(result.identitiesRemoved) + " orphan identities, " +
              std::to_string(result.knownAccountsRemoved) + " known, " +
              std::to_string(result.keychainSlotsDeleted) +
              " keychain slots, stubs=" + std::to_string(result.stubsRemoved) +
              ", prefs=" + std::to_string(result.prefsRemoved));
    co_return result;
}

void AccountDeletionJob::removeKnownAccounts(const std::vector<AccountIdentity>& identities,
                                             Result& result) const {
    for (const AccountIdentity& identity : identities) {
        try {
            knownAccounts_->delete_(identity.providerSub);
            ++result.knownAccountsRemoved;
        } catch (...) {
            log_.error("account-delete: known_accounts delete failed; continuing");
        }
    }
}

bool AccountDeletionJob::removeAccountPrefs(const std::string& accountId, Result& result) const {
    try {
        result.prefsRemoved = prefs_->deleteKeys(accountId);
        return true;
    } catch (...) {
        log_.error("account-delete: account-scoped prefs delete failed; will retry on re-run");
        return false;
    }
}

bool AccountDeletionJob::clearPointerIfOwned(const std::vector<AccountIdentity>& identities) const {
    std::optional<ActivePointer::Pointer> pointer;
    try {
        pointer = activePointer_.read();
    } catch (...) {
        return false;
    }
    if (!pointer || pointer->userSub.empty())
        return false;
    bool owned = false;
    for (const AccountIdentity& identity : identities) {
        if (identity.providerSub == pointer->userSub &&
            identity.provider == rawValue(pointer->provider))
            owned = true;
    }
    if (!owned)
        return false;
    try {
        activePointer_.clear();
        return true;
    } catch (...) {
        log_.error("account-delete: pointer clear failed (reads as signed-out regardless)");
        return false;
    }
}

}  // namespace TembraCore
