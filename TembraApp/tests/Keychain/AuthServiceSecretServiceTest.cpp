#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <variant>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/Keychain/KeychainManager.h"
#include "TembraApp/Networking/CurlHTTPClient.h"
#include "TembraApp/tests/Support/SecretServiceSession.h"
#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Auth/TokenRefreshCoordinator.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Support/FakeGateway.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {
namespace auth_service_secret_service_test {

using namespace TembraCore;
using Slot = KeychainKey::GatewayTokenSlot;

// Google as the browser flow hands it over: the identity token the gateway accepts.
class HandedOverGoogle final : public AuthProvider {
  public:
    AuthProviderKind kind() const override { return AuthProviderKind::google; }
    Async::Task<AuthOutcome> authenticate(AuthMethod) override {
        AuthOutcome outcome;
        outcome.principal = Principal{"g-sub", "Ada", "ada@example.com", "owner"};
        outcome.provider = AuthProviderKind::google;
        outcome.emailVerified = true;
        using GoogleSlot = KeychainKey::GoogleTokenSlot;
        outcome.keychainWrites = {
            {KeychainKey::googleToken("g-sub", GoogleSlot::refresh), "g-r"},
            {KeychainKey::googleToken("g-sub", GoogleSlot::access), "g-a"},
            {KeychainKey::googleToken("g-sub", GoogleSlot::expiresAt), "1700003600.0"}};
        outcome.idpRegistration = IdPRegistrationPayload{"google-id-token", std::nullopt, "code"};
        co_return outcome;
    }
};

// One device: its files in a temporary data root, its keyring the real Secret Service.
struct Device {
    TembraCore::Testing::TemporaryFolder root;
    TembraCore::Testing::FakeGateway gateway;
    std::shared_ptr<KeychainManaging> keychain = std::make_shared<KeychainManager>();
    std::shared_ptr<GatewayClient> client = std::make_shared<GatewayClient>(
        GatewayConfig{gateway.endpoint()}, std::make_shared<CurlHTTPClient>());
    GatewaySessionStore store{keychain};
    std::shared_ptr<GatewaySessionCoordinator> sessions = GatewaySessionCoordinator::make(
        client, store, [] { return GatewayInstant(std::chrono::duration<double>(1.7e9)); });
    std::shared_ptr<SQLite::Pool> global;
    IdentityContext device{"", "", "", "", "device-1", "install-1", "owner"};
    std::shared_ptr<const AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    std::shared_ptr<KnownAccountRepository> knownAccounts;
    std::shared_ptr<AccountIdentityRepository> identities;
    std::shared_ptr<AppPrefsRepository> prefs;

    Device() {
        auto manager = newManager();
        global = Async::blockOn([&] { return manager->globalPool(); });
        knownAccounts = std::make_shared<KnownAccountRepository>(global, device, policy, false,
                                                                 RepositoryTelemetry{});
        identities = std::make_shared<AccountIdentityRepository>(
            global, device, policy, false, RepositoryTelemetry{},
            [] { return std::int64_t{1'700'000'000'000}; });
        prefs = std::make_shared<AppPrefsRepository>(global, device, policy, false,
                                                     RepositoryTelemetry{});
    }

    std::shared_ptr<DatabaseManager> newManager() {
        return std::make_shared<DatabaseManager>(
            std::make_shared<TembraCore::Testing::FolderHost>(root.path()));
    }

    // The service as a launch composes it, with the application's ten-second liveness limit.
    std::shared_ptr<AuthService> launch() {
        return AuthService::make(
            {{AuthProviderKind::google, std::make_shared<HandedOverGoogle>()}}, nullptr,
            // Google's access token is still fresh: the check never reaches the token endpoint.
            TokenRefreshCoordinator::make(
                std::make_shared<CurlHTTPClient>(), keychain, "client", std::nullopt,
                gateway.endpoint() + "/token",
                [] { return IDTokenInstant(std::chrono::duration<double>(1.7e9)); }),
            keychain, newManager(), knownAccounts, identities, prefs, "device-1", "install-1",
            []() -> Async::Task<std::shared_ptr<LockState>> {
                co_return std::make_shared<LockState>();
            },
            nullptr, std::chrono::seconds(10), Async::ContinuousClock::shared(),
            [] { return GatewayInstant(std::chrono::duration<double>(1.7e9)); },
            GatewayAuthContext{client, store, sessions,
                               [] {
                                   return GatewayRegionSignal{"DE", "Europe/Berlin"};
                               },
                               std::nullopt, std::nullopt});
    }
};

TEST(AuthServiceSecretService, SignsInAndRestoresWithTheRealKeyring) {
    auto& bus = Testing::SecretServiceBus::shared();
    TEMBRA_REQUIRE_SECRET_SERVICE(bus);
    TembraCore::Testing::TemporaryFolder keyringData;
    Testing::KeyringDaemon daemon(bus, Testing::KeyringDaemon::unlocked, keyringData.path());
    TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
    Device device;
    device.gateway.addIdentityToken("google-id-token", "google", "g-sub", "ada@example.com");
    TembraCore::Testing::LogCapture log;

    auto first = device.launch();
    const auto signedIn =
        Async::blockOn([&] { return first->signIn(AuthMethod{AuthMethod::Google{}}); });
    const std::string accountId = signedIn->accountId();
    EXPECT_EQ(accountId, device.gateway.accountByEmail("ada@example.com")->id);
    EXPECT_TRUE(signedIn->createdAccount());
    EXPECT_EQ(device.keychain->read(
                  KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::refresh)),
              "g-r");
    const auto refreshToken =
        device.keychain->read(KeychainKey::gatewayToken(accountId, Slot::refresh));
    ASSERT_TRUE(refreshToken);
    EXPECT_TRUE(device.gateway.isRefreshTokenLive(*refreshToken));
    EXPECT_EQ(device.keychain->read(KeychainKey::gatewayToken(accountId, Slot::expiresAt)),
              "1700003600.0");
    EXPECT_TRUE(std::filesystem::exists(device.root.path() / "Tembra" / "accounts" /
                                        shortSHA256Hex(accountId) / "tembra.sqlite"));

    // The next launch restores from the files and the keyring, then checks with the gateway.
    auto second = device.launch();
    const auto restored = Async::blockOn(
        [&] { return second->restore([](TembraError) -> Async::Task<void> { co_return; }); });
    ASSERT_TRUE(std::holds_alternative<AuthService::Restored>(restored));
    EXPECT_EQ(std::get<AuthService::Restored>(restored).session->accountId(), accountId);
    second->livenessTask()->get();

    const auto rotated = device.keychain->read(KeychainKey::gatewayToken(accountId, Slot::refresh));
    ASSERT_TRUE(rotated);
    EXPECT_NE(*rotated, *refreshToken) << "the probe's refresh stored the rotated pair";
    EXPECT_TRUE(device.gateway.isRefreshTokenLive(*rotated));
    const auto text = log.text();
    EXPECT_NE(text.find("[auth] gateway session probe verified"), std::string::npos) << text;
    EXPECT_NE(text.find("[auth] account mirror reconciled from gateway"), std::string::npos);
    EXPECT_EQ(text.find(*rotated), std::string::npos) << "no token is logged";
    EXPECT_EQ(Async::blockOn([&] { return second->current(); }),
              std::get<AuthService::Restored>(restored).session);
}

// Deleting the account clears its items from the real keyring: the Google tokens the sign-in
// wrote and the gateway's pair, after the gateway has deleted the server account.
TEST(AuthServiceSecretService, DeletingTheAccountLeavesNoneOfItsItemsInTheRealKeyring) {
    auto& bus = Testing::SecretServiceBus::shared();
    TEMBRA_REQUIRE_SECRET_SERVICE(bus);
    TembraCore::Testing::TemporaryFolder keyringData;
    Testing::KeyringDaemon daemon(bus, Testing::KeyringDaemon::unlocked, keyringData.path());
    TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
    Device device;
    device.gateway.addIdentityToken("google-id-token", "google", "g-sub", "ada@example.com");
    auto service = device.launch();
    const std::string accountId = Async::blockOn([&] {
                                      return service->signIn(AuthMethod{AuthMethod::Google{}});
                                  })->accountId();
    HandedOverGoogle google;
    const AuthOutcome outcome =
        Async::blockOn([&] { return google.authenticate(AuthMethod{AuthMethod::Google{}}); });
    const auto reauth = Async::blockOn([&] { return service->reauthenticateWithIdP(outcome); });
    const std::vector<KeychainKey> written = {
        KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::refresh),
        KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::access),
        KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::expiresAt),
        KeychainKey::gatewayToken(accountId, Slot::access),
        KeychainKey::gatewayToken(accountId, Slot::refresh),
        KeychainKey::gatewayToken(accountId, Slot::expiresAt)};
    for (const auto& key : written)
        ASSERT_TRUE(device.keychain->read(key)) << key.itemName();
    device.gateway.clearRequests();

    const auto result = Async::blockOn(
        [&] { return service->deleteAccount(accountId, nullptr, reauth.reauthToken); });

    ASSERT_FALSE(device.gateway.requests().empty());
    EXPECT_EQ(device.gateway.requests().front().method, "DELETE");
    EXPECT_TRUE(result.accountRowExisted);
    EXPECT_TRUE(result.pointerCleared);
    for (const auto& key : written)
        EXPECT_FALSE(device.keychain->read(key)) << key.itemName();
}

}  // namespace auth_service_secret_service_test
}  // namespace TembraApp
