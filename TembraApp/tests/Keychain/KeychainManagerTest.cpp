#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Keychain/AppKeychain.h"
#include "TembraApp/Keychain/KeychainManager.h"
#include "TembraApp/Networking/CurlHTTPClient.h"
#include "TembraApp/tests/Support/SecretServiceSession.h"
#include "TembraCore/Auth/IdentityBootstrap.h"
#include "TembraCore/Auth/UserDefaultsKeychainManager.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewaySessionCoordinator.h"
#include "TembraCore/tests/Support/FakeGateway.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {
namespace keychain_manager_test {

using TembraCore::KeychainKey;
using TembraCore::TembraError;
using Slot = KeychainKey::GatewayTokenSlot;

TembraError errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TembraError& error) {
        return error;
    }
    ADD_FAILURE() << "no TembraError";
    return TembraError(TembraError::Auth::validationFailed);
}

const TembraError accessDenied(TembraError::Permission::keychainAccessDenied);

// Stores an item of our schema with raw bytes, as another program could.
void storeRawBytes(const std::string& account, const std::string& bytes) {
    static const SecretSchema schema = {
        "ai.tembra.Keychain",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                          "application/octet-stream");
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    GError* error = nullptr;
    secret_password_storev_binary_sync(&schema, attributes, SECRET_COLLECTION_DEFAULT,
                                       account.c_str(), value, nullptr, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    ASSERT_EQ(error, nullptr) << (error ? error->message : "");
}

struct Keyring {
    TembraCore::Testing::TemporaryFolder data;
    Testing::SecretServiceBus& bus = Testing::SecretServiceBus::shared();
};

TEST(KeychainManager, StoresReadsReplacesAndDeletesItemsInTheRealKeyring) {
    Keyring keyring;
    TEMBRA_REQUIRE_SECRET_SERVICE(keyring.bus);
    Testing::KeyringDaemon daemon(keyring.bus, Testing::KeyringDaemon::unlocked,
                                  keyring.data.path());
    TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
    TembraCore::Testing::LogCapture log;
    KeychainManager keychain;
    const std::string name = KeychainKey::gatewayToken("account-7", Slot::refresh).itemName();
    EXPECT_EQ(keychain.read(name), std::nullopt);
    keychain.set("first-secret", name);
    keychain.set("zweites Geheimnis \u00e9", name);
    EXPECT_EQ(keychain.read(name), "zweites Geheimnis \u00e9");
    keychain.set("", KeychainKey::test("empty"));
    EXPECT_EQ(keychain.read(KeychainKey::test("empty")), "");
    keychain.delete_(name);
    EXPECT_EQ(keychain.read(name), std::nullopt);
    keychain.delete_(name);  // already gone

    EXPECT_EQ(errorOf([&] { keychain.set("bad \xFF\xFE", name); }),
              TembraError(TembraError::Permission::keychainInvalidData));
    EXPECT_EQ(keychain.read(name), std::nullopt);

    const std::string text = log.text();
    EXPECT_NE(
        text.find("keychain: saved key=ai.tembra.shared.auth.gateway.acco\u2026.token.refresh"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("keychain: deleted key=ai.tembra.shared.auth.gateway.acco\u2026.token.refresh"),
        std::string::npos);
    for (const char* secret : {"first-secret", "Geheimnis", "account-7"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(KeychainManager, BytesThatAreNotTextAreInvalidData) {
    Keyring keyring;
    TEMBRA_REQUIRE_SECRET_SERVICE(keyring.bus);
    Testing::KeyringDaemon daemon(keyring.bus, Testing::KeyringDaemon::unlocked,
                                  keyring.data.path());
    TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
    const std::string name = KeychainKey::test("binary").itemName();
    storeRawBytes(name, std::string("\xFF\xFE\x00\x01", 4));
    KeychainManager keychain;
    EXPECT_EQ(errorOf([&] { keychain.read(name); }),
              TembraError(TembraError::Permission::keychainInvalidData));
    keychain.delete_(name);
    EXPECT_EQ(keychain.read(name), std::nullopt);
}

TEST(KeychainManager, ALockedKeyringOrNoServiceIsAccessDeniedNeverAMissingItem) {
    Keyring keyring;
    TEMBRA_REQUIRE_SECRET_SERVICE(keyring.bus);
    const std::string name = KeychainKey::deviceId().itemName();
    {
        Testing::KeyringDaemon daemon(keyring.bus, Testing::KeyringDaemon::unlocked,
                                      keyring.data.path());
        TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
        KeychainManager().set("0190F2C4-1A2B-7C3D-8E4F-A1B2C3D4E5F6", name);
    }
    KeychainManager keychain;
    {
        Testing::KeyringDaemon daemon(keyring.bus, Testing::KeyringDaemon::locked,
                                      keyring.data.path());
        TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
        TembraCore::Testing::LogCapture log;
        EXPECT_EQ(errorOf([&] { keychain.read(name); }), accessDenied);
        EXPECT_EQ(errorOf([&] { keychain.set("other", name); }), accessDenied);
        EXPECT_EQ(errorOf([&] { keychain.delete_(name); }), accessDenied);
        EXPECT_NE(log.text().find("[error] [keychain] keychain: [critical] "
                                  "error.permission.keychainAccessDenied key=" +
                                  name),
                  std::string::npos)
            << log.text();
        // The launch goes on with ids of its own for this launch only, and stores nothing.
        const auto launch = launchDeviceIdentity({std::make_shared<KeychainManager>(), nullptr});
        EXPECT_EQ(launch.accountId, "device");
        EXPECT_NE(launch.deviceId, "0190F2C4-1A2B-7C3D-8E4F-A1B2C3D4E5F6");
        EXPECT_TRUE(TembraCore::parseCanonicalUUID(launch.deviceId));
        EXPECT_NE(launch.deviceId, launch.installId);
    }
    // No keyring daemon on the bus at all.
    EXPECT_EQ(errorOf([&] { keychain.read(name); }), accessDenied);
    EXPECT_EQ(errorOf([&] { keychain.set("other", name); }), accessDenied);

    // Unlocked again, the item is there as it was stored.
    Testing::KeyringDaemon daemon(keyring.bus, Testing::KeyringDaemon::unlocked,
                                  keyring.data.path());
    TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
    EXPECT_EQ(keychain.read(name), "0190F2C4-1A2B-7C3D-8E4F-A1B2C3D4E5F6");
    EXPECT_EQ(keychain.read(KeychainKey::installId()), std::nullopt);
}

// A signed-in account's session, refreshed through the real gateway client, lands in the keyring
// as its three items, and the ids made at the first launch come back at the second, across a
// restart of the keyring daemon.
TEST(KeychainManager, SessionAndDeviceIdentitySurviveAKeyringRestart) {
    Keyring keyring;
    TEMBRA_REQUIRE_SECRET_SERVICE(keyring.bus);
    TembraCore::Testing::FakeGateway gateway;
    const std::string accountId = gateway.addAccount("ada@example.com", "correct-horse-41");
    const auto pair = gateway.issueTokens(accountId);
    const AppKeychain app{std::make_shared<KeychainManager>(), nullptr};
    const double start = 1'700'000'000.0;
    TembraCore::IdentityContext firstLaunch;
    std::string token;
    {
        Testing::KeyringDaemon daemon(keyring.bus, Testing::KeyringDaemon::unlocked,
                                      keyring.data.path());
        TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
        firstLaunch = launchDeviceIdentity(app);
        TembraCore::GatewaySessionStore store(app.store);
        store.save({pair.accessToken, pair.refreshToken,
                    TembraCore::GatewayInstant(std::chrono::duration<double>(start - 1))},
                   accountId);
        auto client = std::make_shared<TembraCore::GatewayClient>(
            TembraCore::GatewayConfig{gateway.endpoint() + "/"},
            std::make_shared<CurlHTTPClient>());
        auto coordinator = TembraCore::GatewaySessionCoordinator::make(client, store, [start] {
            return TembraCore::GatewayInstant(std::chrono::duration<double>(start));
        });
        token = Async::blockOn([&] { return coordinator->validAccessToken(accountId); });
        EXPECT_NE(token, pair.accessToken);
    }
    EXPECT_EQ(firstLaunch.accountId, "device");
    EXPECT_EQ(firstLaunch.provider, "none");
    EXPECT_EQ(firstLaunch.role, "owner");

    Testing::KeyringDaemon daemon(keyring.bus, Testing::KeyringDaemon::unlocked,
                                  keyring.data.path());
    TEMBRA_REQUIRE_SECRET_SERVICE(daemon);
    EXPECT_EQ(launchDeviceIdentity(app), firstLaunch);
    KeychainManager keychain;
    const std::string prefix = "ai.tembra.shared.auth.gateway." + accountId + ".token.";
    EXPECT_EQ(keychain.read(prefix + "access"), token);
    const auto refresh = keychain.read(prefix + "refresh");
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(gateway.isRefreshTokenLive(*refresh));
    EXPECT_EQ(keychain.read(prefix + "expiresAt"), "1700003600.0");
}

TEST(AppKeychain, TheDevelopmentStoreOnlyWhenAskedForAndNeverAsAFallback) {
    struct Case {
        std::optional<std::string> devSwitch;
        bool development;
    };
    const Case cases[] = {{std::nullopt, false}, {"", false},     {"0", false},
                          {"1", true},           {"false", true}, {"00", true}};
    TembraCore::Testing::TemporaryFolder folder;
    for (const Case& c : cases) {
        TembraCore::Testing::LogCapture log;
        const AppKeychain keychain = makeAppKeychain(c.devSwitch, folder.path());
        const bool development =
            dynamic_cast<TembraCore::UserDefaultsKeychainManager*>(keychain.store.get()) != nullptr;
        EXPECT_EQ(development, c.development) << c.devSwitch.value_or("(unset)");
        EXPECT_EQ(development, !dynamic_cast<KeychainManager*>(keychain.store.get()));
        EXPECT_EQ(keychain.legacy, nullptr);
        EXPECT_EQ(log.text().find("TEMBRA_DEV_KEYCHAIN active \u2014 UserDefaults-backed keychain. "
                                  "Dev builds only; identity does not survive reinstall.") !=
                      std::string::npos,
                  c.development);
    }
    // Asked for, but with nowhere to keep the file: the keyring, never somewhere else.
    EXPECT_NE(dynamic_cast<KeychainManager*>(makeAppKeychain("1", std::nullopt).store.get()),
              nullptr);
}

}  // namespace keychain_manager_test
}  // namespace TembraApp
