#pragma once

// The authentication service over real files: a temporary data root laid out by the database
// manager (the global file and each account's file), the fake gateway on 127.0.0.1 with its
// refresh exchanges behind a gate, an in-memory keychain that fails on request or while "locked",
// scripted identity providers and a manual clock for the liveness limit.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/AppleAuthProvider.h"
#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Auth/ReauthPreferences.h"
#include "TembraCore/Auth/TokenRefreshCoordinator.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Support/FailingKeychain.h"
#include "TembraCore/tests/Support/FakeGateway.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/GatedHTTPClient.h"
#include "TembraCore/tests/Support/ReplayServer.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::Testing {

// Every call fails with TembraError permission `keychainAccessDenied` while locked, as a keyring
// still locked after login answers; otherwise the inner keychain answers.
class LockableKeychain final : public KeychainManaging {
  public:
    explicit LockableKeychain(std::shared_ptr<FailingKeychain> inner) : inner_(std::move(inner)) {}

    using KeychainManaging::delete_;
    using KeychainManaging::read;
    using KeychainManaging::set;

    std::atomic<bool> locked{false};

    void set(const std::string& value, const std::string& account) override {
        check();
        inner_->set(value, account);
    }
    std::optional<std::string> read(const std::string& account) override {
        check();
        return inner_->read(account);
    }
    void delete_(const std::string& account) override {
        check();
        inner_->delete_(account);
    }

  private:
    void check() const {
        if (locked)
            throw TembraError(TembraError::Permission::keychainAccessDenied);
    }
    std::shared_ptr<FailingKeychain> inner_;
};

// An identity provider that answers with the outcome it is given, or throws the given error.
class ScriptedProvider final : public AuthProvider {
  public:
    explicit ScriptedProvider(AuthProviderKind kind) : kind_(kind) {}

    AuthProviderKind kind() const override { return kind_; }
    Async::Task<AuthOutcome> authenticate(AuthMethod method) override {
        static_cast<void>(method);
        std::lock_guard lock(mutex_);
        ++calls_;
        if (error_)
            std::rethrow_exception(error_);
        co_return outcome_;
    }

    void answer(AuthOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        error_ = nullptr;
    }
    void fail(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    AuthProviderKind kind_;
    std::mutex mutex_;
    AuthOutcome outcome_;
    std::exception_ptr error_;
    int calls_ = 0;
};

// Apple's credential state, answered at once or after a wait on the rig's clock.
class ScriptedAppleState final : public AppleCredentialStateProviding {
  public:
    explicit ScriptedAppleState(Async::Clock& clock) : clock_(clock) {}

    std::atomic<AppleCredentialState> state{AppleCredentialState::authorized};
    // Seconds of the clock to wait before answering; 0 answers at once.
    std::atomic<int> waitSeconds{0};

    Async::Task<AppleCredentialState> credentialState(std::string userID) override {
        static_cast<void>(userID);
        if (waitSeconds > 0)
            co_await Async::sleep(clock_, std::chrono::seconds(waitSeconds.load()));
        co_return state.load();
    }

  private:
    Async::Clock& clock_;
};

inline constexpr double rigNowSeconds = 1'700'000'000.0;

inline GatewayInstant rigNow() {
    return GatewayInstant(std::chrono::duration<double>(rigNowSeconds));
}

// An outcome as an identity provider hands it over.
inline AuthOutcome outcomeFor(AuthProviderKind provider, const std::string& userSub,
                              const std::string& email, const std::string& displayName = "") {
    AuthOutcome outcome;
    outcome.principal = Principal{userSub, displayName, email, "owner"};
    outcome.provider = provider;
    outcome.emailVerified = !email.empty();
    return outcome;
}

// A "/v1/auth/idp" reply naming a server account decided by the test.
inline std::string idpEnvelope(const std::string& accountId, bool created) {
    const nlohmann::json account = {{"id", accountId},
                                    {"email", "ada@example.com"},
                                    {"emailVerified", true},
                                    {"identities", nlohmann::json::array()},
                                    {"hasPassword", false},
                                    {"marketingConsent", "unset"},
                                    {"adMeasurementConsent", "unset"}};
    const nlohmann::json tokens = {{"accessToken", "acc-" + accountId},
                                   {"refreshToken", "ref-" + accountId},
                                   {"expiresIn", 3600}};
    return nlohmann::json{{"account", account}, {"tokens", tokens}, {"created", created}}.dump();
}

struct AuthServiceRig {
    AuthServiceRig() { service = makeService(); }

    // The service as the next launch composes it, over the same files, keychain and gateway.
    // `localProvider` replaces the scripted local provider.
    std::shared_ptr<AuthService> makeService(
        bool withGateway = true, std::shared_ptr<AuthProvider> localProvider = nullptr) {
        AuthService::Providers providers{
            {AuthProviderKind::google, google},
            {AuthProviderKind::apple, appleScripted},
            {AuthProviderKind::local, localProvider ? std::move(localProvider) : local}};
        std::optional<GatewayAuthContext> context;
        if (withGateway) {
            context = GatewayAuthContext{client,
                                         store,
                                         sessions,
                                         [] {
                                             return GatewayRegionSignal{"DE", "Europe/Berlin"};
                                         },
                                         BuildChannel::directDownload,
                                         std::nullopt};
        }
        return AuthService::make(
            std::move(providers), apple, refresh, keychain, manager, knownAccounts, identities,
            prefs, "device-1", "install-1",
            []() -> Async::Task<std::shared_ptr<LockState>> {
                co_return std::make_shared<LockState>();
            },
            autoLock, std::chrono::seconds(10), clock, [] { return rigNow(); }, std::move(context));
    }

    std::shared_ptr<Session> signIn(AuthOutcome outcome) {
        return Async::blockOn([&] { return service->completeSignIn(outcome); });
    }
    std::shared_ptr<Session> current() {
        return Async::blockOn([&] { return service->current(); });
    }
    AuthService::RestoreResult restore() {
        return Async::blockOn([&] { return service->restore(onFailure()); });
    }
    // Waits for the background check of the last restore to end.
    void awaitLiveness() {
        auto task = service->livenessTask();
        ASSERT_TRUE(task.has_value());
        task->get();
    }
    AuthService::OnLivenessFailure onFailure() {
        return [this](TembraError error) -> Async::Task<void> {
            std::lock_guard lock(failuresMutex);
            failures.push_back(error);
            co_return;
        };
    }
    std::vector<TembraError> livenessFailures() {
        std::lock_guard lock(failuresMutex);
        return failures;
    }

    std::filesystem::path accountDirectory(const std::string& accountId) const {
        return root.path() / "Tembra" / "accounts" / shortSHA256Hex(accountId);
    }
    // Lays out an account's directory and file as a sign-in would.
    void createAccountFile(const std::string& accountId) {
        IdentityContext identity{accountId,  "sub",       "sub",  "google",
                                 "device-1", "install-1", "owner"};
        Async::blockOn([&] { return manager->accountPool(identity); });
    }
    std::optional<std::string> item(const std::string& accountId,
                                    KeychainKey::GatewayTokenSlot slot) {
        return failing->read(KeychainKey::gatewayToken(accountId, slot).itemName());
    }
    std::optional<std::string> pref(const std::string& key) { return prefs->value(key); }

    TemporaryFolder root;
    // The account-file open fails with this, for the restore table.
    std::optional<TembraDatabaseError::Kind> accountOpenFailure;
    // A database manager over the rig's data root, as a new launch has one: no pool opened yet.
    std::shared_ptr<DatabaseManager> makeManager() {
        return std::make_shared<DatabaseManager>(
            std::make_shared<FolderHost>(root.path()),
            [this](DatabaseTier tier, SQLite::Pool& pool) {
                if (tier == DatabaseTier::account && accountOpenFailure)
                    throw TembraDatabaseError(*accountOpenFailure);
                migrate(tier, pool);
            });
    }
    std::shared_ptr<DatabaseManager> manager = makeManager();
    std::shared_ptr<SQLite::Pool> global = Async::blockOn([this] { return manager->globalPool(); });
    IdentityContext globalIdentity{"", "", "", "", "device-1", "install-1", "owner"};
    std::shared_ptr<const AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    std::shared_ptr<KnownAccountRepository> knownAccounts =
        std::make_shared<KnownAccountRepository>(global, globalIdentity, policy, false,
                                                 RepositoryTelemetry{});
    std::shared_ptr<AccountIdentityRepository> identities =
        std::make_shared<AccountIdentityRepository>(global, globalIdentity, policy, false,
                                                    RepositoryTelemetry{},
                                                    [] { return std::int64_t{1'700'000'000'000}; });
    std::shared_ptr<AppPrefsRepository> prefs = std::make_shared<AppPrefsRepository>(
        global, globalIdentity, policy, false, RepositoryTelemetry{});

    std::shared_ptr<FailingKeychain> failing = std::make_shared<FailingKeychain>();
    std::shared_ptr<LockableKeychain> keychain = std::make_shared<LockableKeychain>(failing);
    Async::ManualClock clock;

    FakeGateway gateway;
    std::shared_ptr<GatedHTTPClient> http = std::make_shared<GatedHTTPClient>(
        std::make_shared<HttplibTestClient>(), "/v1/auth/refresh");
    std::shared_ptr<GatewayClient> client =
        std::make_shared<GatewayClient>(GatewayConfig{gateway.endpoint()}, http);
    GatewaySessionStore store{keychain};
    std::shared_ptr<GatewaySessionCoordinator> sessions =
        GatewaySessionCoordinator::make(client, store, [] { return rigNow(); });

    std::shared_ptr<ScriptedProvider> google =
        std::make_shared<ScriptedProvider>(AuthProviderKind::google);
    std::shared_ptr<ScriptedProvider> appleScripted =
        std::make_shared<ScriptedProvider>(AuthProviderKind::apple);
    std::shared_ptr<ScriptedProvider> local =
        std::make_shared<ScriptedProvider>(AuthProviderKind::local);
    std::shared_ptr<ScriptedAppleState> appleState = std::make_shared<ScriptedAppleState>(clock);
    std::shared_ptr<AppleAuthProvider> apple =
        std::make_shared<AppleAuthProvider>(nullptr, appleState, IDTokenVerifier::ProviderConfig{});
    // Google tokens are only ever read from the keychain here: no exchange is reached.
    std::shared_ptr<TokenRefreshCoordinator> refresh = TokenRefreshCoordinator::make(
        std::make_shared<HttplibTestClient>(), keychain, "client", std::nullopt,
        gateway.endpoint() + "/token", [] { return IDTokenInstant(rigNow()); });
    std::shared_ptr<const AutoLockPreferenceReading> autoLock;

    std::shared_ptr<AuthService> service;
    std::mutex failuresMutex;
    std::vector<TembraError> failures;
};

}  // namespace TembraCore::Testing
