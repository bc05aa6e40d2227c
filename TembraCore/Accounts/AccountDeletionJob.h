#pragma once

// Removes one account from this device, after its server deletion when it has one. Built to be run
// again until it converges: every local step is tried even when an earlier one failed, and the
// `accounts` row, which is what makes the account visible, goes only when everything else went,
// so a run that leaves anything behind keeps the row and the next run repeats the whole teardown.
// Once the row is gone, a run takes a shorter path that removes leftovers only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Auth/ActivePointer.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Models/AccountRecords.h"

namespace TembraCore {

class AccountIdentityRepository;
class AccountNotifying;
class AccountZoneTeardown;
class AppPrefsRepository;
class DatabaseManager;
class KeychainManaging;
class KnownAccountRepository;

class AccountDeletionJob {
  public:
    struct Result {
        std::string accountId;
        bool accountRowExisted = false;
        std::int64_t identitiesRemoved = 0;
        std::int64_t knownAccountsRemoved = 0;
        std::int64_t keychainSlotsDeleted = 0;
        bool zoneTornDown = false;
        bool directoryRemoved = false;
        std::int64_t stubsRemoved = 0;
        std::int64_t prefsRemoved = 0;
        bool pointerCleared = false;

        bool operator==(const Result&) const = default;
    };

    // Deletes the account on the server; throws to stop the run before anything local.
    using ServerDeletion = std::function<Async::Task<void>()>;
    // Clears the account's sync zone state (account id, primary user subject); true when cleared.
    // Never throws.
    using ClearSyncZoneState =
        std::function<Async::Task<bool>(std::string accountId, std::string primaryUserSub)>;

    // `zoneTeardown` is null when cloud sync is not in use; `serverDeletion` is empty for an
    // account that exists only on this device.
    AccountDeletionJob(std::shared_ptr<AccountIdentityRepository> accountIdentities,
                       std::shared_ptr<KnownAccountRepository> knownAccounts,
                       std::shared_ptr<DatabaseManager> databaseManager,
                       ActivePointer activePointer, std::shared_ptr<AppPrefsRepository> prefs,
                       std::shared_ptr<KeychainManaging> keychain,
                       std::shared_ptr<AccountZoneTeardown> zoneTeardown,
                       ServerDeletion serverDeletion, ClearSyncZoneState clearSyncZoneState,
                       std::shared_ptr<const AccountNotifying> notifier);

    // Throws only the server deletion's error (nothing local touched) or the TembraDatabaseError
    // of reading the `accounts` row; every other failure is logged, counted and absorbed.
    Async::Task<Result> run(std::string accountId);

  private:
    Async::Task<Result> cleanup(std::string accountId);
    bool clearPointerIfOwned(const std::vector<AccountIdentity>& identities) const;
    // Steps both runs share; each failure is logged and left for a re-run.
    void removeKnownAccounts(const std::vector<AccountIdentity>& identities, Result& result) const;
    // False when the account-scoped preferences could not be deleted.
    bool removeAccountPrefs(const std::string& accountId, Result& result) const;

    std::shared_ptr<AccountIdentityRepository> accountIdentities_;
    std::shared_ptr<KnownAccountRepository> knownAccounts_;
    std::shared_ptr<DatabaseManager> databaseManager_;
    ActivePointer activePointer_;
    std::shared_ptr<AppPrefsRepository> prefs_;
    std::shared_ptr<KeychainManaging> keychain_;
    std::shared_ptr<AccountZoneTeardown> zoneTeardown_;
    ServerDeletion serverDeletion_;
    ClearSyncZoneState clearSyncZoneState_;
    std::shared_ptr<const AccountNotifying> notifier_;
    TembraLogger log_{"account"};
};

// "tembra-" and the first 16 hexadecimal characters of the account id's SHA-256.
std::string accountZoneName(const std::string& accountId);

}  // namespace TembraCore
