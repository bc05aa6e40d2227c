// Moving the device between its accounts, and removing an account from the gateway and the device.

#include <optional>
#include <string>
#include <utility>

#include "TembraCore/Accounts/AccountNotifying.h"
#include "TembraCore/Auth/AuthAudit.h"
#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Sync/AccountZoneTeardown.h"
#include "TembraCore/Sync/SyncZoneStateRepository.h"

namespace TembraCore {
namespace auth_service_accounts {

Async::Task<void> deleteOnServer(GatewayAuthContext gateway, std::string accountId,
                                 std::string reauthToken) {
    const TembraLogger log("auth");
    std::optional<GatewayError> failure;
    try {
        std::string accessToken = co_await gateway.sessions->validAccessToken(accountId);
        auto deletion =
            gateway.client->deleteAccount(std::move(accessToken), std::move(reauthToken));
        co_await std::move(deletion);
        log.info("server account deletion confirmed (204)");
        co_return;
    } catch (const GatewayError& error) {
        failure = error;
    }
    if (failure->code == GatewayError::Code::notFound) {
        log.info("server account already deleted (404) \u2014 converged");
        co_return;
    }
    log.warn("server account deletion failed code=" + std::string(rawValue(failure->code)));
    throw failure->tembraError();
}

// Removes the account's zone-state row from its own file; never throws.
Async::Task<bool> clearSyncZoneState(std::shared_ptr<AccountIdentityRepository> identities,
                                     std::shared_ptr<DatabaseManager> manager, std::string deviceID,
                                     std::string installID, std::string accountId,
                                     std::string primaryUserSub) {
    const TembraLogger log("auth");
    std::string provider = "local";
    try {
        for (const AccountIdentity& identity : identities->identities(accountId)) {
            if (identity.providerSub == primaryUserSub) {
                provider = identity.provider;
                break;
            }
        }
    } catch (...) {
    }
    const IdentityContext context{accountId, primaryUserSub, primaryUserSub, provider,
                                  deviceID,  installID,      "owner"};
    bool cleared = true;
    try {
        std::shared_ptr<SQLite::Pool> pool = co_await manager->accountPool(context);
        SyncZoneStateRepository zoneState(std::move(pool), context,
                                          std::make_shared<PermissiveLoggingPolicy>(), false,
                                          RepositoryTelemetry());
        zoneState.delete_(accountZoneName(accountId));
    } catch (...) {
        cleared = false;
    }
    if (!cleared)
        log.warn("sync_zone_state clear failed during account deletion; re-run converges");
    co_return cleared;
}

}  // namespace auth_service_accounts

namespace asa = auth_service_accounts;

Async::Task<AuthService::SwitchOutcome> AuthService::switchActive(
    std::string accountId, std::shared_ptr<LockState> lockState) {
    co_await enter();
    SwitchTarget target = resolveSwitchTarget(accountId);
    Principal principal = co_await revalidate(target.principal.userSub, target.provider);
    co_await enter();
    std::shared_ptr<Session> session =
        co_await mountSwitchTarget(target, principal, std::move(lockState));
    co_await enter();
    pointer_.write(principal.userSub, target.provider);
    log_.info("switch-active committed provider=" + std::string(rawValue(target.provider)));
    co_return SwitchOutcome{std::move(session)};
}

AuthService::SwitchTarget AuthService::resolveSwitchTarget(const std::string& accountId) const {
    const auto account = accountIdentity_->account(accountId);
    if (!account)
        throw TembraError(TembraError::Auth::invalidCredentials);
    const std::vector<AccountIdentity> identities = accountIdentity_->identities(accountId);
    if (identities.empty())
        throw TembraError(TembraError::Auth::invalidCredentials);
    // The primary identity, or the oldest when the primary has no row any more.
    const AccountIdentity* chosen = &identities.front();
    for (const AccountIdentity& identity : identities) {
        if (identity.providerSub == account->primaryUserSub) {
            chosen = &identity;
            break;
        }
    }
    const auto provider = authProviderKindFromRawValue(chosen->provider);
    if (!provider)
        throw TembraError(TembraError::Auth::invalidCredentials);
    const auto known = knownAccounts_->account(chosen->providerSub);
    if (!known)
        throw TembraError(TembraError::Auth::invalidCredentials);
    return SwitchTarget{Principal{known->userSub, known->displayName.value_or(""),
                                  known->email.value_or(""), "owner"},
                        *provider, account->accountId};
}

Async::Task<std::shared_ptr<Session>> AuthService::mountSwitchTarget(
    SwitchTarget target, Principal principal, std::shared_ptr<LockState> lockState) {
    co_await enter();
    const Account account = resolveAccount(target.provider, principal.userSub);
    if (account.accountId != target.accountId)
        throw TembraError(TembraError::Auth::invalidCredentials);
    const IdentityContext identity = identityContext(principal, target.provider, account);
    auto manager = databaseManager_;
    std::shared_ptr<SQLite::Pool> pool = co_await manager->accountPool(identity);
    co_await enter();
    try {
        AuthAudit::make(pool, identity)
            .session(AuthAudit::Event::restore, principal.userSub, target.provider);
    } catch (...) {
        // The trail is best effort; the switch itself succeeded.
    }
    std::shared_ptr<Session> session = co_await makeSession(
        principal, target.provider, account.accountId, std::move(lockState), false);
    co_await enter();
    current_ = session;
    log_.info("switch mounted provider=" + std::string(rawValue(target.provider)));
    co_return session;
}

std::optional<std::string> AuthService::nextAccountId(const std::string& excluding) const {
    std::vector<AccountWithIdentities> accounts;
    try {
        accounts = accountIdentity_->allAccountsWithIdentities();
    } catch (...) {
        return std::nullopt;
    }
    for (auto it = accounts.rbegin(); it != accounts.rend(); ++it)
        if (it->account.accountId != excluding)
            return it->account.accountId;
    return std::nullopt;
}

Async::Task<std::optional<std::string>> AuthService::activeAccountId() {
    co_await enter();
    if (!current_)
        co_return std::nullopt;
    try {
        co_return accountIdentity_->accountId(std::string(rawValue(current_->provider())),
                                              current_->principal().userSub);
    } catch (...) {
        co_return std::nullopt;
    }
}

AccountDeletionJob::ServerDeletion AuthService::serverDeletion(
    const std::string& accountId, const std::optional<std::string>& reauthToken) const {
    if (!gateway_)
        return {};
    // A keychain that cannot be read says nothing about the server account: the error stops the
    // deletion before anything local goes, instead of deleting only the local copy.
    if (!gateway_->store.load(accountId))
        return {};
    if (!reauthToken) {
        log_.warn("account delete refused: server-backed account without a server reauth proof");
        throw TembraError(TembraError::Auth::reauthFailed);
    }
    return [gateway = *gateway_, accountId, token = *reauthToken]() {
        return asa::deleteOnServer(gateway, accountId, token);
    };
}

AccountDeletionJob AuthService::makeDeletionJob(
    std::shared_ptr<AccountZoneTeardown> zoneTeardown,
    AccountDeletionJob::ServerDeletion serverDeletion) const {
    auto clear = [identities = accountIdentity_, manager = databaseManager_, deviceID = deviceID_,
                  installID = installID_](std::string accountId, std::string primaryUserSub) {
        return asa::clearSyncZoneState(identities, manager, deviceID, installID,
                                       std::move(accountId), std::move(primaryUserSub));
    };
    return AccountDeletionJob(
        accountIdentity_, knownAccounts_, databaseManager_, pointer_, prefs_, keychain_,
        std::move(zoneTeardown), std::move(serverDeletion), std::move(clear),
        std::make_shared<DefaultAccountNotifier>(NotificationCenter::defaultCenter()));
}

Async::Task<AccountDeletionJob::Result> AuthService::deleteAccount(
    std::string accountId, std::shared_ptr<AccountZoneTeardown> zoneTeardown,
    std::optional<std::string> reauthToken) {
    co_await enter();
    const std::optional<std::string> active = co_await activeAccountId();
    co_await enter();
    const bool signedInAccount = active == accountId;
    AccountDeletionJob job =
        makeDeletionJob(std::move(zoneTeardown), serverDeletion(accountId, reauthToken));
    AccountDeletionJob::Result result = co_await job.run(accountId);
    co_await enter();
    if (signedInAccount && result.accountRowExisted)
        current_.reset();
    co_return result;
}

}  // namespace TembraCore
