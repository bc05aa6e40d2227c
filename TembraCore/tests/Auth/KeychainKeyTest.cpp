#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Auth/UserDefaultsKeychainManager.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore {
namespace keychain_key_test {

using Google = KeychainKey::GoogleTokenSlot;
using Gateway = KeychainKey::GatewayTokenSlot;

TEST(KeychainKey, NamesEveryItemAndRedactsOnlyTheSubjectOfAuthItems) {
    struct Case {
        KeychainKey key;
        std::string name;
        std::string redacted;
    };
    const Case cases[] = {
        {KeychainKey::googleToken("qrstuvwx", Google::refresh),
         "ai.tembra.shared.auth.google.qrstuvwx.token.refresh",
         "ai.tembra.shared.auth.google.qrst\u2026.token.refresh"},
        {KeychainKey::googleToken("u", Google::access),
         "ai.tembra.shared.auth.google.u.token.access",
         "ai.tembra.shared.auth.google.u\u2026.token.access"},
        {KeychainKey::googleToken("abc", Google::id), "ai.tembra.shared.auth.google.abc.token.id",
         "ai.tembra.shared.auth.google.abc\u2026.token.id"},
        {KeychainKey::googleToken("subject-1", Google::expiresAt),
         "ai.tembra.shared.auth.google.subject-1.token.expiresAt",
         "ai.tembra.shared.auth.google.subj\u2026.token.expiresAt"},
        {KeychainKey::gatewayToken("acc.1", Gateway::expiresAt),
         "ai.tembra.shared.auth.gateway.acc.1.token.expiresAt",
         "ai.tembra.shared.auth.gateway.acc.\u2026.token.expiresAt"},
        {KeychainKey::gatewayToken("A1B2C3", Gateway::access),
         "ai.tembra.shared.auth.gateway.A1B2C3.token.access",
         "ai.tembra.shared.auth.gateway.A1B2\u2026.token.access"},
        {KeychainKey::gatewayToken("A1B2C3", Gateway::refresh),
         "ai.tembra.shared.auth.gateway.A1B2C3.token.refresh",
         "ai.tembra.shared.auth.gateway.A1B2\u2026.token.refresh"},
        {KeychainKey::appleIDToken("001234.abcdef"),
         "ai.tembra.shared.auth.apple.001234.abcdef.token.id",
         "ai.tembra.shared.auth.apple.0012\u2026.token.id"},
        {KeychainKey::appleCredentialUser("001234.abcdef"),
         "ai.tembra.shared.auth.apple.001234.abcdef.credential_user",
         "ai.tembra.shared.auth.apple.0012\u2026.credential_user"},
        {KeychainKey::test("a.b.c.d"), "ai.tembra.shared.test.a.b.c.d",
         "ai.tembra.shared.test.a.b.c.d"},
        {KeychainKey::deviceId(), "ai.tembra.shared.device_id", "ai.tembra.shared.device_id"},
        {KeychainKey::installId(), "ai.tembra.shared.install_id", "ai.tembra.shared.install_id"},
        {KeychainKey::openaiApiKey(), "ai.tembra.shared.openai_api_key",
         "ai.tembra.shared.openai_api_key"},
        {KeychainKey::geminiApiKey(), "ai.tembra.shared.gemini_api_key",
         "ai.tembra.shared.gemini_api_key"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.itemName(), c.name);
        EXPECT_TRUE(c.key.itemName().starts_with("ai.tembra.shared."));
        EXPECT_EQ(KeychainKey::redactedItemName(c.name), c.redacted) << c.name;
    }
    // Names the keys never make: too short, or an "auth" name with no subject left.
    for (const std::string kept :
         {"ai.tembra.shared.auth.google.token", "ai.tembra.shared.auth.apple.credential_user.x",
          "ai.tembra.shared.auth.gateway.token.access", ""})
        EXPECT_EQ(KeychainKey::redactedItemName(kept), kept);
}

TEST(KeychainKey, SlotsReadTheirExactRawTextAndKeysCompareCasePayloadAndSlot) {
    EXPECT_EQ(googleTokenSlotFromRawValue("expiresAt"), Google::expiresAt);
    EXPECT_EQ(gatewayTokenSlotFromRawValue("expiresAt"), Gateway::expiresAt);
    EXPECT_EQ(googleTokenSlotFromRawValue("expiresat"), std::nullopt);
    EXPECT_EQ(gatewayTokenSlotFromRawValue("expiresat"), std::nullopt);
    EXPECT_EQ(gatewayTokenSlotFromRawValue("id"), std::nullopt);
    for (const auto slot : allGoogleTokenSlots())
        EXPECT_EQ(googleTokenSlotFromRawValue(rawValue(slot)), slot);
    for (const auto slot : allGatewayTokenSlots())
        EXPECT_EQ(gatewayTokenSlotFromRawValue(rawValue(slot)), slot);
    EXPECT_EQ(allGatewayTokenSlots(),
              (std::vector<Gateway>{Gateway::access, Gateway::refresh, Gateway::expiresAt}));

    EXPECT_NE(KeychainKey::googleToken("s", Google::access),
              KeychainKey::googleToken("s", Google::refresh));
    // Slot enumerators of the same position in the two enumerations.
    EXPECT_NE(KeychainKey::googleToken("s", Google::refresh),
              KeychainKey::gatewayToken("s", Gateway::access));
    EXPECT_NE(KeychainKey::appleIDToken("s"), KeychainKey::appleCredentialUser("s"));
    EXPECT_EQ(KeychainKey::gatewayToken("a", Gateway::access),
              KeychainKey::gatewayToken("a", Gateway::access));
}

TEST(InMemoryKeychainManager, ReadsNothingUnsetReplacesOnSetAndDeletesMissingNames) {
    InMemoryKeychainManager keychain;
    EXPECT_EQ(keychain.read("never"), std::nullopt);
    keychain.set("one", KeychainKey::deviceId());
    keychain.set("two", KeychainKey::deviceId());
    EXPECT_EQ(keychain.read(KeychainKey::deviceId()), "two");
    keychain.delete_("missing");
    keychain.delete_(KeychainKey::deviceId());
    EXPECT_EQ(keychain.read(KeychainKey::deviceId()), std::nullopt);
}

TEST(UserDefaultsKeychainManager, KeepsItemsAcrossInstancesInAPrivateFile) {
    Testing::TemporaryFolder folder;
    const auto config = folder.path() / "config" / "Tembra";
    {
        UserDefaultsKeychainManager store(config, UserDefaultsKeychainManager::suiteName);
        EXPECT_EQ(store.file(), config / "ai.tembra.dev.keychain.json");
        EXPECT_EQ(store.read("ai.tembra.shared.device_id"), std::nullopt);
        store.set("value-1", "ai.tembra.shared.device_id");
        store.set("value-2", "ai.tembra.shared.install_id");
        store.delete_("ai.tembra.shared.install_id");
        store.delete_("ai.tembra.shared.never_set");
    }
    UserDefaultsKeychainManager reopened(config, UserDefaultsKeychainManager::suiteName);
    EXPECT_EQ(reopened.read("ai.tembra.shared.device_id"), "value-1");
    EXPECT_EQ(reopened.read("ai.tembra.shared.install_id"), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(reopened.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UserDefaultsKeychainManager, AWriteThatCannotReachTheDiskThrowsAndIsLogged) {
    Testing::TemporaryFolder folder;
    // A regular file where the store's folder should be: nothing can be written below it.
    const auto blocked = folder.path() / "blocked";
    std::ofstream(blocked) << "x";
    Testing::LogCapture log;
    UserDefaultsKeychainManager store(blocked, UserDefaultsKeychainManager::suiteName);
    try {
        store.set("secret-value-77", "ai.tembra.shared.auth.gateway.account-9.token.access");
        FAIL() << "the write passed";
    } catch (const TembraError& error) {
        EXPECT_EQ(error.localizationKey(), "error.permission.keychainUnexpectedStatus");
    }
    EXPECT_EQ(store.read("ai.tembra.shared.auth.gateway.account-9.token.access"), std::nullopt);
    const std::string text = log.text();
    EXPECT_NE(text.find("key=ai.tembra.shared.auth.gateway.acco\u2026.token.access"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret-value-77"), std::string::npos);
    EXPECT_EQ(text.find("account-9"), std::string::npos);
}

}  // namespace keychain_key_test
}  // namespace TembraCore
