#pragma once

// The one owner of the signed-in identity in the domain layer: it signs in through the identity
// providers, resolves the identity to a local account (locally or by registering it with the
// gateway), mounts the account's file, restores the last session at launch and checks it in the
// background, and signs out. An actor: every await lets other calls in, so an operation that acts
// on a session after an await first checks that the session is still current (by identity).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Accounts/AccountDeletionJob.h"
#include "TembraCore/Auth/ActivePointer.h"
#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Auth/ReauthPreferences.h"
#include "TembraCore/Auth/Session.h"
#include "TembraCore/Auth/SignOutDelegating.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewayAuthContext.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"

namespace SQLite {
class Pool;
}

namespace TembraCore {

class AccountZoneTeardown;
class AppleAuthProvider;
class AppPrefsRepository;
class AutoLockPreferenceReading;
class DatabaseManager;
class KnownAccountRepository;
class LocalAuthProvider;
class TokenRefreshCoordinator;

class AuthService final : public Async::Actor,
                          public SignOutDelegating,
                          public std::enable_shared_from_this<AuthService> {
  public:
    using Providers = std::map<AuthProviderKind, std::shared_ptr<AuthProvider>>;
    // A new, unlocked lock flag for a session built without one.
    using MakeLockState = std::function<Async::Task<std::shared_ptr<LockState>>()>;
    using Now = std::function<GatewayInstant()>;
    // Awaited when the background check ends the restored session; gets the reason.
    using OnLivenessFailure = std::function<Async::Task<void>(TembraError)>;

    // How sign-in resolved the outcome to an account.
    struct SignInAccountResolution {
        ResolvedAccount resolved;
        bool createdOnGateway = false;

        bool operator==(const SignInAccountResolution&) const = default;
    };

    // A session is mounted and current.
    struct Restored {
        std::shared_ptr<Session> session;
    };
    // Nobody is signed in; no reason when there simply was no pointer, else the pointer was
    // cleared for it.
    struct SignedOut {
        std::optional<TembraError> reason;
    };
    // Not now; the pointer stays so a later attempt can succeed.
    struct TransientFailure {
        TembraError error;
    };
    using RestoreResult = std::variant<Restored, SignedOut, TransientFailure>;

    // The application passes 10 s on the continuous clock as the liveness limit. `livenessClock`
    // must outlive the service. `gateway` is absent when no gateway is configured.
    static std::shared_ptr<AuthService> make(
        Providers providers, std::shared_ptr<AppleAuthProvider> appleProvider,
        std::shared_ptr<TokenRefreshCoordinator> refreshCoordinator,
        std::shared_ptr<KeychainManaging> keychain,
        std::shared_ptr<DatabaseManager> databaseManager,
        std::shared_ptr<KnownAccountRepository> knownAccounts,
        std::shared_ptr<AccountIdentityRepository> accountIdentity,
        std::shared_ptr<AppPrefsRepository> prefs, std::string deviceID, std::string installID,
        MakeLockState makeLockState, std::shared_ptr<const AutoLockPreferenceReading> autoLock,
        Async::Clock::Duration livenessTimeout, Async::Clock& livenessClock, Now now,
        std::optional<GatewayAuthContext> gateway);

    AuthService(Providers providers, std::shared_ptr<AppleAuthProvider> appleProvider,
                std::shared_ptr<TokenRefreshCoordinator> refreshCoordinator,
                std::shared_ptr<KeychainManaging> keychain,
                std::shared_ptr<DatabaseManager> databaseManager,
                std::shared_ptr<KnownAccountRepository> knownAccounts,
                std::shared_ptr<AccountIdentityRepository> accountIdentity,
                std::shared_ptr<AppPrefsRepository> prefs, std::string deviceID,
                std::string installID, MakeLockState makeLockState,
                std::shared_ptr<const AutoLockPreferenceReading> autoLock,
                Async::Clock::Duration livenessTimeout, Async::Clock& livenessClock, Now now,
                std::optional<GatewayAuthContext> gateway);

    // The mounted session, or none.
    Async::Task<std::shared_ptr<Session>> current();
    std::shared_ptr<GatewaySessionCoordinator> gatewaySessions() const;
    const ActivePointer& pointer() const { return pointer_; }
    // The background check of the last restore; read once `restore` has returned.
    std::optional<Async::TaskHandle<void>> livenessTask() const { return livenessTask_; }

    // Sign-in.
    Async::Task<std::shared_ptr<Session>> signIn(AuthMethod method);
    // Keychain items, known account, account resolution, account file, calendar grant, audit,
    // pointer, session, in this order; nothing done before a failing step is undone.
    Async::Task<std::shared_ptr<Session>> completeSignIn(AuthOutcome outcome);
    // The Google provider's outcome with no effect at all.
    Async::Task<AuthOutcome> authenticateGoogleOnly();
    // With a gateway the server account's password changes (the e-mail is not used); without
    // one, the local account's.
    Async::Task<void> changePassword(std::string email, std::string currentPassword,
                                     std::string newPassword);
    // Registers an identity-provider sign-in with the gateway when both are there, else resolves
    // or mints the local account.
    Async::Task<SignInAccountResolution> resolveSignInAccount(AuthOutcome outcome);

    // Restore at launch from local state only; never throws. A mounted session starts one
    // background check (the previous one is cancelled).
    Async::Task<RestoreResult> restore(OnLivenessFailure onLivenessFailure);
    // Ends the session: a "signout" row (best effort), the pointer cleared (a failure ignored).
    // Keychain items, known accounts and account data stay.
    Async::Task<void> signOut() override;

    // Building blocks.
    Principal knownPrincipal(const std::string& userSub) const;
    Account resolveAccount(AuthProviderKind provider, const std::string& userSub) const;
    IdentityContext identityContext(const Principal& principal, AuthProviderKind provider,
                                    const Account& account) const;
    Async::Task<std::shared_ptr<Session>> makeSession(Principal principal,
                                                      AuthProviderKind provider,
                                                      std::string accountId,
                                                      std::shared_ptr<LockState> lockState,
                                                      bool createdAccount);
    // Checks the identity's stored credentials with its provider; a fresh principal.
    Async::Task<Principal> revalidate(std::string userSub, AuthProviderKind provider);

    // The background check's gateway step: forces a refresh of the account's gateway session
    // within the liveness limit; on a revocation, while `session` is still current, ends it,
    // deletes the three token items and awaits `onRevoked`. Never throws.
    Async::Task<void> probeGatewaySession(std::string userSub, AuthProviderKind provider,
                                          std::shared_ptr<Session> session,
                                          OnLivenessFailure onRevoked);
    // Mirrors the gateway's view of the account into the known account and the signed-in
    // identity's row; storage errors are swallowed.
    void applyAccountView(const GatewayAccountView& view, const std::string& userSub,
                          AuthProviderKind provider) const;

    // Transient (pointer kept): rate limiting, network or service trouble, and keychain errors,
    // as a keyring still locked after login says nothing about the session. Everything else is
    // hard: the pointer is cleared.
    RestoreResult classifyRestoreFailure(const TembraError& error, const std::string& userSub,
                                         AuthProviderKind provider);

    // Account operations through the gateway (AuthServiceAccountOperations.cpp). Each works on a
    // snapshot of the signed-in session taken before its first await, so a sign-out or switch
    // meanwhile neither redirects the request nor the local records it refreshes.
    struct GatewaySessionHandle {
        GatewayAuthContext gateway;
        std::string accountId;  // the server account id
        std::string userSub;
        AuthProviderKind provider = AuthProviderKind::local;
    };
    // A fresh proof of the account's password or identity, with the gateway's short-lived token.
    struct ServerReauth {
        ReauthProof proof;
        std::string reauthToken;

        bool operator==(const ServerReauth&) const = default;
    };
    // No gateway or nobody signed in: TembraError auth `sessionRevoked`.
    GatewaySessionHandle gatewaySessionHandle() const;
    Async::Task<ServerReauth> serverReauth(std::string password);
    Async::Task<void> changeServerPassword(std::string currentPassword, std::string newPassword);
    Async::Task<GatewayAccountView> accountView();
    Async::Task<void> requestEmailVerification();
    Async::Task<GatewayAccountView> confirmEmailVerification(std::string code);
    Async::Task<void> requestPasswordReset(std::string email);
    Async::Task<void> requestEmailChange(std::string newEmail, std::string reauthToken);
    Async::Task<GatewayAccountView> confirmEmailChange(std::string code);
    Async::Task<GatewayMarketingView> marketingConsent();
    Async::Task<GatewayMarketingView> setMarketingConsent(bool granted);
    Async::Task<GatewayAdMeasurementView> adMeasurementConsent();
    Async::Task<GatewayAdMeasurementView> setAdMeasurementConsent(bool granted);
    // The web address to open after sign-up; nothing for another account than the signed-in one.
    Async::Task<std::optional<URL>> attributionHandoff(std::string path, std::string accountId);
    Async::Task<ServerReauth> reauthenticateWithIdP(AuthOutcome outcome);
    Async::Task<GatewayAccountView> addPassword(std::string newPassword, std::string reauthToken);

    // Linking one more sign-in identity to an account (AuthServiceLinks.cpp). Nothing done by an
    // earlier step is undone when a later one fails.
    //
    // The device side, with the proof's account established by the caller.
    Async::Task<void> link(AuthOutcome outcome, std::string targetAccountId,
                           std::string proofAccountId);
    // Proven by the target account's e-mail and password: through the gateway when there is one,
    // else against the local password. Which check failed is not told.
    Async::Task<void> linkWithPasswordProof(AuthOutcome outcome, std::string targetAccountId,
                                            std::string email, std::string password);
    // Links to the signed-in account, on the gateway first, and swaps in a session whose
    // capabilities include the new provider; the lock state carries over.
    Async::Task<void> linkInSession(AuthOutcome outcome);
    // Registers the identity with the gateway for an account with a stored gateway session;
    // nothing without a gateway, registration material or a stored session.
    Async::Task<void> linkIdentityOnServer(AuthOutcome outcome, std::string accountId);
    // Signs in to the target account with its password for fresh tokens, links the identity on
    // the gateway with them, stores them as the account's gateway session, then links locally.
    Async::Task<void> linkViaServerPasswordProof(AuthOutcome outcome, std::string targetAccountId,
                                                 std::string email, std::string password,
                                                 GatewayAuthContext gateway);

    // Switching and account deletion (AuthServiceAccounts.cpp).
    struct SwitchTarget {
        Principal principal;
        AuthProviderKind provider = AuthProviderKind::local;
        std::string accountId;

        bool operator==(const SwitchTarget&) const = default;
    };
    struct SwitchOutcome {
        std::shared_ptr<Session> session;
    };
    // Mounts another account of this device after re-checking its stored credentials; the lock
    // state of the session being left carries over. A failure before the mount changes nothing.
    Async::Task<SwitchOutcome> switchActive(std::string accountId,
                                            std::shared_ptr<LockState> lockState);
    SwitchTarget resolveSwitchTarget(const std::string& accountId) const;
    Async::Task<std::shared_ptr<Session>> mountSwitchTarget(SwitchTarget target,
                                                            Principal principal,
                                                            std::shared_ptr<LockState> lockState);
    // The newest other account; never fails.
    std::optional<std::string> nextAccountId(const std::string& excluding) const;
    // Deletes the account on the gateway first when it has a gateway session there (which needs
    // `reauthToken`), then on this device; drops the mounted session when it was that account's.
    Async::Task<AccountDeletionJob::Result> deleteAccount(
        std::string accountId, std::shared_ptr<AccountZoneTeardown> zoneTeardown,
        std::optional<std::string> reauthToken);
    Async::Task<std::optional<std::string>> activeAccountId();
    // Empty for an account without a stored gateway session; a session that cannot be read is
    // thrown rather than taken for none, so a server account is never left behind.
    AccountDeletionJob::ServerDeletion serverDeletion(
        const std::string& accountId, const std::optional<std::string>& reauthToken) const;
    AccountDeletionJob makeDeletionJob(std::shared_ptr<AccountZoneTeardown> zoneTeardown,
                                       AccountDeletionJob::ServerDeletion serverDeletion) const;

    // The welcome page owed after a sign-up (WelcomeHandoff.cpp).
    void armWelcomeHandoff(const std::string& accountId) const;
    // Retires the signed-in account's flag and returns its id when a welcome page is owed.
    Async::Task<std::optional<std::string>> takeWelcomeHandoffAccount();

  private:
    void recordKnownAccount(const AuthOutcome& outcome);
    void recordCalendarGrant(const AuthOutcome& outcome, std::shared_ptr<SQLite::Pool> pool,
                             const IdentityContext& identity) const;
    Async::Task<SignInAccountResolution> registerWithGateway(AuthOutcome outcome,
                                                             IdPRegistrationPayload registration,
                                                             GatewayAuthContext gateway);
    Async::Task<void> rekeyPrePivotAccount(std::string provider, std::string userSub,
                                           std::string serverAccountId, GatewayAuthContext gateway);
    Async::Task<RestoreResult> restoreMounting(ActivePointer::Pointer active);
    Async::Task<void> checkLiveness(std::string userSub, AuthProviderKind provider,
                                    std::shared_ptr<Session> session,
                                    OnLivenessFailure onLivenessFailure);
    void startLivenessCheck(const ActivePointer::Pointer& active, std::shared_ptr<Session> session,
                            OnLivenessFailure onLivenessFailure);
    std::int64_t nowMillis() const;
    // The provider of local passwords, when this service has one.
    std::shared_ptr<LocalAuthProvider> localProvider() const;

    Providers providers_;
    std::shared_ptr<AppleAuthProvider> appleProvider_;
    std::shared_ptr<TokenRefreshCoordinator> refreshCoordinator_;
    std::shared_ptr<KeychainManaging> keychain_;
    std::shared_ptr<DatabaseManager> databaseManager_;
    std::shared_ptr<KnownAccountRepository> knownAccounts_;
    std::shared_ptr<AccountIdentityRepository> accountIdentity_;
    ActivePointer pointer_;
    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string deviceID_;
    std::string installID_;
    MakeLockState makeLockState_;
    std::shared_ptr<const AutoLockPreferenceReading> autoLock_;
    Async::Clock::Duration livenessTimeout_;
    Async::Clock* livenessClock_;  // not owned; outlives the service
    Now now_;
    std::optional<GatewayAuthContext> gateway_;
    std::shared_ptr<Session> current_;
    std::optional<Async::TaskHandle<void>> livenessTask_;
    TembraLogger log_{"auth"};
};

// Whether restore and the background check keep the pointer and the session for this error.
bool isTransientRestoreFailure(const TembraError& error);

}  // namespace TembraCore
