#pragma once

// The device side of linking one more sign-in identity to an existing account: refuses a link
// that is not proven, stores the identity's keychain items, records the identity for the account
// and writes the decision into the account's own trail. Built afresh for each link.

#include <memory>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AccountIdentityRepository;
class DatabaseManager;
class KeychainManaging;

class AccountLinkService {
  public:
    AccountLinkService(std::shared_ptr<KeychainManaging> keychain,
                       std::shared_ptr<DatabaseManager> databaseManager,
                       std::shared_ptr<AccountIdentityRepository> accountIdentity,
                       std::string deviceID, std::string installID);

    // Links the outcome's identity to `targetAccountId`, which the caller's proof established as
    // `proofAccountId`. An unverified e-mail, a proof for another account and an unknown target
    // are refused with TembraError auth `invalidCredentials` before anything is written; an
    // identity of another account is `identityAlreadyLinked` (its keychain items already
    // stored). The audit row is best effort.
    Async::Task<void> link(AuthOutcome outcome, std::string targetAccountId,
                           std::string proofAccountId) const;

    // The audit detail: the provider, ":…" and the subject's last six characters.
    static std::string auditDetail(AuthProviderKind provider, const std::string& userSub);

  private:
    std::shared_ptr<KeychainManaging> keychain_;
    std::shared_ptr<DatabaseManager> databaseManager_;
    std::shared_ptr<AccountIdentityRepository> accountIdentity_;
    std::string deviceID_;
    std::string installID_;
    TembraLogger log_{"auth"};
};

}  // namespace TembraCore
