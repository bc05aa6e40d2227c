#include "TembraCore/Auth/AuthService.h"

#include <cmath>
#include <set>
#include <utility>

#include "TembraCore/Auth/AppleAuthProvider.h"
#include "TembraCore/Auth/AuthAudit.h"
#include "TembraCore/Auth/LocalAuthProvider.h"
#include "TembraCore/Auth/ReauthPreferences.h"
#include "TembraCore/Auth/ScopeSatisfaction.h"
#include "TembraCore/Auth/TokenRefreshCoordinator.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Calendar/SourceGrantRecord.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"

namespace TembraCore {

namespace auth_service_detail {

std::optional<std::string> presentText(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string_view flag(bool value) {
    return value ? "true" : "false";
}

bool isNetworkFailure(const TembraError& error) {
    const auto* auth = std::get_if<TembraError::Auth>(&error.value());
    if (auth == nullptr)
        return false;
    const auto* plain = std::get_if<TembraError::Auth::Plain>(&auth->value);
    return plain != nullptr && *plain == TembraError::Auth::networkFailed;
}

}  // namespace auth_service_detail

std::shared_ptr<AuthService> AuthService::make(
    Providers providers, std::shared_ptr<AppleAuthProvider> appleProvider,
    std::shared_ptr<TokenRefreshCoordinator> refreshCoordinator,
    std::shared_ptr<KeychainManaging> keychain, std::shared_ptr<DatabaseManager> databaseManager,
    std::shared_ptr<KnownAccountRepository> knownAccounts,
    std::shared_ptr<AccountIdentityRepository> accountIdentity,
    std::shared_ptr<AppPrefsRepository> prefs, std::string deviceID, std::string installID,
    MakeLockState makeLockState, std::shared_ptr<const AutoLockPreferenceReading> autoLock,
    Async::Clock::Duration livenessTimeout, Async::Clock& livenessClock, Now now,
    std::optional<GatewayAuthContext> gateway) {
    return std::make_shared<AuthService>(
        std::move(providers), std::move(appleProvider), std::move(refreshCoordinator),
        std::move(keychain), std::move(databaseManager), std::move(knownAccounts),
        std::move(accountIdentity), std::move(prefs), std::move(deviceID), std::move(installID),
        std::move(makeLockState), std::move(autoLock), livenessTimeout, livenessClock,
        std::move(now), std::move(gateway));
}

AuthService::AuthService(Providers providers, std::shared_ptr<AppleAuthProvider> appleProvider,
                         std::shared_ptr<TokenRefreshCoordinator> refreshCoordinator,
                         std::shared_ptr<KeychainManaging> keychain,
                         std::shared_ptr<DatabaseManager> databaseManager,
                         std::shared_ptr<KnownAccountRepository> knownAccounts,
                         std::shared_ptr<AccountIdentityRepository> accountIdentity,
                         std::shared_ptr<AppPrefsRepository> prefs, std::string deviceID,
                         std::string installID, MakeLockState makeLockState,
                         std::shared_ptr<const AutoLockPreferenceReading> autoLock,
                         Async::Clock::Duration livenessTimeout, Async::Clock& livenessClock,
                         Now now, std::optional<GatewayAuthContext> gateway)
    : providers_(std::move(providers)),
      appleProvider_(std::move(appleProvider)),
      refreshCoordinator_(std::move(refreshCoordinator)),
      keychain_(std::move(keychain)),
      databaseManager_(std::move(databaseManager)),
      knownAccounts_(std::move(knownAccounts)),
      accountIdentity_(std::move(accountIdentity)),
      pointer_(prefs),
      prefs_(std::move(prefs)),
      deviceID_(std::move(deviceID)),
      installID_(std::move(installID)),
      makeLockState_(std::move(makeLockState)),
      autoLock_(std::move(autoLock)),
      livenessTimeout_(livenessTimeout),
      livenessClock_(&livenessClock),
      now_(std::move(now)),
      gateway_(std::move(gateway)) {}

Async::Task<std::shared_ptr<Session>> AuthService::current() {
    co_await enter();
    co_return current_;
}

std::shared_ptr<GatewaySessionCoordinator> AuthService::gatewaySessions() const {
    return gateway_ ? gateway_->sessions : nullptr;
}

std::int64_t AuthService::nowMillis() const {
    return static_cast<std::int64_t>(std::floor(now_().time_since_epoch().count() * 1000.0));
}

std::shared_ptr<LocalAuthProvider> AuthService::localProvider() const {
    const auto found = providers_.find(AuthProviderKind::local);
    if (found == providers_.end())
        return nullptr;
    return std::dynamic_pointer_cast<LocalAuthProvider>(found->second);
}

// MARK: building blocks

Principal AuthService::knownPrincipal(const std::string& userSub) const {
    const auto known = knownAccounts_->account(userSub);
    if (!known)
        throw TembraError(TembraError::Auth::invalidCredentials);
    return Principal{known->userSub, known->displayName.value_or(""), known->email.value_or(""),
                     "owner"};
}

Account AuthService::resolveAccount(AuthProviderKind provider, const std::string& userSub) const {
    const auto accountId = accountIdentity_->accountId(std::string(rawValue(provider)), userSub);
    if (!accountId)
        throw TembraError(TembraError::Auth::invalidCredentials);
    auto account = accountIdentity_->account(*accountId);
    if (!account)
        throw TembraError(TembraError::Auth::invalidCredentials);
    return std::move(*account);
}

IdentityContext AuthService::identityContext(const Principal& principal, AuthProviderKind provider,
                                             const Account& account) const {
    return IdentityContext{account.accountId, account.primaryUserSub,
                           principal.userSub, std::string(rawValue(provider)),
                           deviceID_,         installID_,
                           principal.role};
}

Async::Task<std::shared_ptr<Session>> AuthService::makeSession(Principal principal,
                                                               AuthProviderKind provider,
                                                               std::string accountId,
                                                               std::shared_ptr<LockState> lockState,
                                                               bool createdAccount) {
    co_await enter();
    std::set<AuthProviderKind> kinds;
    try {
        for (const auto& identity : accountIdentity_->identities(accountId)) {
            if (const auto kind = authProviderKindFromRawValue(identity.provider))
                kinds.insert(*kind);
        }
    } catch (...) {
        // An unreadable identity list counts as none: the session's own provider stands in.
    }
    if (kinds.empty()) {
        log_.warn("capabilities union empty for account — falling back to the session provider");
        kinds.insert(provider);
    }
    std::optional<Account> account;
    try {
        account = accountIdentity_->account(accountId);
    } catch (...) {
    }
    std::string primaryUserSub;
    if (account) {
        primaryUserSub = account->primaryUserSub;
    } else {
        log_.warn("account row missing at session build — primary sub falls back to the login sub");
        primaryUserSub = principal.userSub;
    }
    if (!lockState) {
        auto made = co_await makeLockState_();
        lockState = std::move(made);
        co_await enter();
    }
    co_return std::make_shared<Session>(std::move(principal), provider, std::move(accountId),
                                        std::move(primaryUserSub), Capabilities::make(kinds),
                                        nowMillis(), std::move(lockState), createdAccount);
}

Async::Task<Principal> AuthService::revalidate(std::string userSub, AuthProviderKind provider) {
    co_await enter();
    switch (provider) {
        case AuthProviderKind::google: {
            if (!refreshCoordinator_)
                throw TembraError(TembraError::Auth::providerUnavailable);
            auto coordinator = refreshCoordinator_;
            co_await coordinator->accessToken(userSub);
            co_await enter();
            co_return knownPrincipal(userSub);
        }
        case AuthProviderKind::apple: {
            if (!appleProvider_)
                throw TembraError(TembraError::Auth::providerUnavailable);
            auto states = appleProvider_->credentialState();
            const AppleCredentialState state = co_await states->credentialState(userSub);
            co_await enter();
            switch (state) {
                case AppleCredentialState::authorized:
                    co_return knownPrincipal(userSub);
                case AppleCredentialState::revoked:
                case AppleCredentialState::transferred:
                    throw TembraError(TembraError::Auth::tokenRefreshFailed);
                case AppleCredentialState::notFound:
                    throw TembraError(TembraError::Auth::invalidCredentials);
                case AppleCredentialState::unknown:
                    throw TembraError(TembraError::Auth::networkFailed);
            }
            throw TembraError(TembraError::Auth::networkFailed);
        }
        case AuthProviderKind::local:
            co_return knownPrincipal(userSub);
    }
    throw TembraError(TembraError::Auth::providerUnavailable);
}

// MARK: sign-in

Async::Task<std::shared_ptr<Session>> AuthService::signIn(AuthMethod method) {
    co_await enter();
    const auto found = providers_.find(method.providerKind());
    if (found == providers_.end())
        throw TembraError(TembraError::Auth::providerUnavailable);
    auto provider = found->second;
    AuthOutcome outcome = co_await provider->authenticate(std::move(method));
    auto session = co_await completeSignIn(std::move(outcome));
    co_return session;
}

Async::Task<AuthOutcome> AuthService::authenticateGoogleOnly() {
    co_await enter();
    const auto found = providers_.find(AuthProviderKind::google);
    if (found == providers_.end())
        throw TembraError(TembraError::Auth::providerUnavailable);
    auto provider = found->second;
    AuthOutcome outcome = co_await provider->authenticate(AuthMethod{AuthMethod::Google{}});
    co_await enter();
    log_.info("google pre-mint authenticate complete (no side effects)");
    co_return outcome;
}

Async::Task<void> AuthService::changePassword(std::string email, std::string currentPassword,
                                              std::string newPassword) {
    co_await enter();
    if (gateway_) {
        auto changing = changeServerPassword(std::move(currentPassword), std::move(newPassword));
        co_await std::move(changing);
        co_return;
    }
    const auto local = localProvider();
    if (!local)
        throw TembraError(TembraError::Auth::providerUnavailable);
    auto changing =
        local->changePassword(std::move(email), std::move(currentPassword), std::move(newPassword));
    co_await std::move(changing);
}

Async::Task<std::shared_ptr<Session>> AuthService::completeSignIn(AuthOutcome outcome) {
    co_await enter();
    for (const auto& write : outcome.keychainWrites)
        keychain_->set(write.value, write.key);
    recordKnownAccount(outcome);

    const SignInAccountResolution resolution = co_await resolveSignInAccount(outcome);
    co_await enter();
    const IdentityContext identity =
        identityContext(outcome.principal, outcome.provider, resolution.resolved.account);
    auto manager = databaseManager_;
    std::shared_ptr<SQLite::Pool> pool = co_await manager->accountPool(identity);
    co_await enter();

    recordCalendarGrant(outcome, pool, identity);
    try {
        AuthAudit::make(pool, identity)
            .session(AuthAudit::Event::signIn, outcome.principal.userSub, outcome.provider);
    } catch (...) {
        // The trail is best effort: a sign-in never fails for its audit row.
    }
    pointer_.write(outcome.principal.userSub, outcome.provider);

    const bool createdAccount = outcome.createdAccount || resolution.createdOnGateway;
    auto session =
        co_await makeSession(outcome.principal, outcome.provider,
                             resolution.resolved.account.accountId, nullptr, createdAccount);
    co_await enter();
    current_ = session;
    log_.info("sign-in complete provider=" + std::string(rawValue(outcome.provider)) +
              " created=" + std::string(auth_service_detail::flag(session->createdAccount())));
    co_return session;
}

void AuthService::recordKnownAccount(const AuthOutcome& outcome) {
    const Principal& principal = outcome.principal;
    if (outcome.provider == AuthProviderKind::local && !principal.email.empty() &&
        !knownAccounts_->account(principal.userSub)) {
        // A local account the server has since taken over signs in under the server's subject:
        // its row and password move onto that subject rather than leaving a stranded twin.
        const auto previous = knownAccounts_->localAccount(principal.email);
        if (previous && previous->userSub != principal.userSub) {
            knownAccounts_->rekeyLocalAccount(previous->userSub, principal.userSub);
            log_.info("known_accounts local row re-keyed onto the server sub");
        }
    }
    const std::int64_t now = nowMillis();
    KnownAccount entry = knownAccounts_->account(principal.userSub)
                             .value_or(KnownAccount{principal.userSub, "", std::nullopt,
                                                    std::nullopt, now, std::nullopt});
    entry.provider = std::string(rawValue(outcome.provider));
    if (!principal.displayName.empty())
        entry.displayName = principal.displayName;
    if (!principal.email.empty())
        entry.email = principal.email;
    entry.lastActiveAt = now;
    knownAccounts_->save(entry);
}

void AuthService::recordCalendarGrant(const AuthOutcome& outcome,
                                      std::shared_ptr<SQLite::Pool> pool,
                                      const IdentityContext& identity) const {
    if (outcome.provider != AuthProviderKind::google || !outcome.grantedScopes)
        return;
    using ScopeSatisfaction::Scope;
    try {
        ConnectedAccountRepository sources(std::move(pool), identity,
                                           std::make_shared<PermissiveLoggingPolicy>(), true,
                                           RepositoryTelemetry{});
        const auto source = sources.account(outcome.principal.userSub);
        if (!source)
            return;
        auto updated =
            SourceGrantRecord::recordingGrant(*source, *outcome.grantedScopes, nowMillis());
        if (!updated)
            return;
        const ConnectedAccount stored = sources.upsert(std::move(*updated));
        NotificationCenter::defaultCenter().post(
            std::string(connectedAccountsChangedNotification), nullptr,
            NotificationUserInfo{{"sourceSub", outcome.principal.userSub}});
        const bool reads =
            ScopeSatisfaction::isSatisfied({Scope::calendarReadonly}, *outcome.grantedScopes);
        const bool writes = stored.scopes && !stored.scopes->empty() &&
                            ScopeSatisfaction::isSatisfied({Scope::calendarEvents}, *stored.scopes);
        log_.info("sign-in grant recorded on its calendar source [reads=" +
                  std::string(auth_service_detail::flag(reads)) +
                  " writes=" + std::string(auth_service_detail::flag(writes)) + "]");
    } catch (...) {
        // A grant that cannot be recorded now is recorded by the next sign-in; it never fails
        // this one.
    }
}

// MARK: account resolution

Async::Task<AuthService::SignInAccountResolution> AuthService::resolveSignInAccount(
    AuthOutcome outcome) {
    co_await enter();
    if (outcome.idpRegistration && gateway_) {
        auto registration = *outcome.idpRegistration;
        auto gateway = *gateway_;
        auto resolution = co_await registerWithGateway(std::move(outcome), std::move(registration),
                                                       std::move(gateway));
        co_return resolution;
    }
    const Principal& principal = outcome.principal;
    ResolvedAccount resolved = accountIdentity_->resolveOrMint(
        std::string(rawValue(outcome.provider)), principal.userSub,
        auth_service_detail::presentText(principal.email), outcome.emailVerified,
        auth_service_detail::presentText(principal.displayName));
    co_return SignInAccountResolution{std::move(resolved), false};
}

Async::Task<AuthService::SignInAccountResolution> AuthService::registerWithGateway(
    AuthOutcome outcome, IdPRegistrationPayload registration, GatewayAuthContext gateway) {
    co_await enter();
    const std::string provider(rawValue(outcome.provider));
    GatewayIdPSignInRequest request{
        provider,
        registration.idTokenJWS,
        registration.rawNonce,
        registration.authorizationCode,
        gateway.regionSignal ? std::optional(gateway.regionSignal()) : std::nullopt,
        std::nullopt,
        gateway.adMeasurementDisclosure};
    if (gateway.signupChannel)
        request.signupChannel = std::string(rawValue(*gateway.signupChannel));

    std::optional<GatewayIdPEnvelope> envelope;
    std::optional<GatewayError> refusal;
    bool offline = false;
    try {
        envelope = co_await gateway.client->signInWithIdP(std::move(request));
    } catch (const GatewayError& error) {
        refusal = error;
    } catch (const TembraError& error) {
        if (!auth_service_detail::isNetworkFailure(error))
            throw;
        offline = true;
    }
    co_await enter();
    if (refusal) {
        log_.warn("idp gateway registration failed code=" + std::string(rawValue(refusal->code)));
        throw refusal->tembraError();
    }
    // A sign-in needs the gateway: offline is told apart from a failure inside the account.
    if (offline)
        throw TembraError(TembraError::Auth::networkRequired);

    const std::string serverAccountId = envelope->account.id;
    co_await rekeyPrePivotAccount(provider, outcome.principal.userSub, serverAccountId, gateway);
    co_await enter();

    const Principal& principal = outcome.principal;
    ResolvedAccount resolved = accountIdentity_->adoptAccount(
        serverAccountId, provider, principal.userSub,
        auth_service_detail::presentText(principal.email), outcome.emailVerified,
        auth_service_detail::presentText(principal.displayName));

    gateway.store.save(envelope->tokens.session(now_()), serverAccountId);
    log_.info("idp gateway registration complete created=" +
              std::string(auth_service_detail::flag(envelope->created)));
    co_return SignInAccountResolution{std::move(resolved), envelope->created};
}

Async::Task<void> AuthService::rekeyPrePivotAccount(std::string provider, std::string userSub,
                                                    std::string serverAccountId,
                                                    GatewayAuthContext gateway) {
    co_await enter();
    const auto identity = accountIdentity_->identity(provider, userSub);
    if (!identity || identity->accountId == serverAccountId)
        co_return;
    const std::string localAccountId = identity->accountId;
    // A keychain that cannot be read (a keyring still locked after login, say) does not say that
    // no gateway session exists: moving a gateway-era account on that guess would strand it, so
    // the read failure ends the sign-in instead.
    if (gateway.store.load(localAccountId))
        co_return;
    if (accountIdentity_->account(serverAccountId))
        co_return;

    auto manager = databaseManager_;
    const AccountDirectoryRelocation relocation =
        co_await manager->relocateAccountDirectory(localAccountId, serverAccountId);
    co_await enter();
    if (relocation == AccountDirectoryRelocation::conflict) {
        log_.error("pre-pivot re-key refused — both account directories exist; nothing moved");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    accountIdentity_->rekeyAccount(localAccountId, serverAccountId);
    std::string_view directory = "noData";
    if (relocation == AccountDirectoryRelocation::moved)
        directory = "moved";
    else if (relocation == AccountDirectoryRelocation::alreadyMoved)
        directory = "alreadyMoved";
    log_.info("pre-pivot account re-keyed onto the server id (dir=" + std::string(directory) + ")");
}

}  // namespace TembraCore
