#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// One item the system keeps in the keychain, named by `itemName()`. Every secret and long-lived
// identifier on the machine is named here and nowhere else. Payload texts go into the name
// unchanged: callers pass subjects and account ids as the providers issued them.
class KeychainKey {
  public:
    enum class GoogleTokenSlot { refresh, access, id, expiresAt };
    enum class GatewayTokenSlot { access, refresh, expiresAt };

    static KeychainKey googleToken(std::string userSub, GoogleTokenSlot slot) {
        return KeychainKey(Kind::googleToken, std::move(userSub), static_cast<int>(slot));
    }
    static KeychainKey gatewayToken(std::string accountId, GatewayTokenSlot slot) {
        return KeychainKey(Kind::gatewayToken, std::move(accountId), static_cast<int>(slot));
    }
    static KeychainKey appleIDToken(std::string userSub) {
        return KeychainKey(Kind::appleIDToken, std::move(userSub));
    }
    static KeychainKey appleCredentialUser(std::string userSub) {
        return KeychainKey(Kind::appleCredentialUser, std::move(userSub));
    }
    static KeychainKey test(std::string suffix) {
        return KeychainKey(Kind::test, std::move(suffix));
    }
    static KeychainKey deviceId() { return KeychainKey(Kind::deviceId); }
    static KeychainKey installId() { return KeychainKey(Kind::installId); }
    static KeychainKey openaiApiKey() { return KeychainKey(Kind::openaiApiKey); }
    static KeychainKey geminiApiKey() { return KeychainKey(Kind::geminiApiKey); }

    // Always begins "ai.tembra.shared.", e.g. "ai.tembra.shared.auth.gateway.<id>.token.access".
    std::string itemName() const;

    // The form of an item name written into log lines: the subject or account id of an "auth"
    // item is cut to its first four characters and "…"; every other name is kept as it is.
    static std::string redactedItemName(std::string_view itemName);

    bool operator==(const KeychainKey&) const = default;

  private:
    enum class Kind {
        googleToken,
        gatewayToken,
        appleIDToken,
        appleCredentialUser,
        test,
        deviceId,
        installId,
        openaiApiKey,
        geminiApiKey
    };

    explicit KeychainKey(Kind kind, std::string payload = {}, int slot = -1)
        : kind_(kind), payload_(std::move(payload)), slot_(slot) {}

    Kind kind_;
    std::string payload_;
    int slot_;  // the slot enumerator of a token key, -1 for the others
};

// Every case in declaration order.
const std::vector<KeychainKey::GoogleTokenSlot>& allGoogleTokenSlots();
const std::vector<KeychainKey::GatewayTokenSlot>& allGatewayTokenSlots();
// "refresh", "access", "id", "expiresAt".
std::string_view rawValue(KeychainKey::GoogleTokenSlot slot);
std::string_view rawValue(KeychainKey::GatewayTokenSlot slot);
// Exact, case-sensitive match of a raw value.
std::optional<KeychainKey::GoogleTokenSlot> googleTokenSlotFromRawValue(std::string_view text);
std::optional<KeychainKey::GatewayTokenSlot> gatewayTokenSlotFromRawValue(std::string_view text);

// The store of secrets by item name. Synchronous: conformers over a platform service block the
// caller, so call them off the GUI thread. Every requirement may throw when the keychain cannot be
// used.
class KeychainManaging {
  public:
    virtual ~KeychainManaging() = default;

    // Replaces any value stored under the name.
    virtual void set(const std::string& value, const std::string& account) = 0;
    // Nothing when no item of that name exists.
    virtual std::optional<std::string> read(const std::string& account) = 0;
    // Deleting a name without an item is not an error.
    virtual void delete_(const std::string& account) = 0;

    // The same by key; errors pass on unchanged.
    void set(const std::string& value, const KeychainKey& key) { set(value, key.itemName()); }
    std::optional<std::string> read(const KeychainKey& key) { return read(key.itemName()); }
    void delete_(const KeychainKey& key) { delete_(key.itemName()); }
};

// A keychain in memory, for tests and previews; shared between threads under its lock. Never
// throws.
class InMemoryKeychainManager final : public KeychainManaging {
  public:
    InMemoryKeychainManager() = default;
    explicit InMemoryKeychainManager(std::map<std::string, std::string> storage)
        : storage_(std::move(storage)) {}

    using KeychainManaging::delete_;
    using KeychainManaging::read;
    using KeychainManaging::set;

    void set(const std::string& value, const std::string& account) override;
    std::optional<std::string> read(const std::string& account) override;
    void delete_(const std::string& account) override;

    // Everything stored, for tests.
    std::map<std::string, std::string> storage();

  private:
    std::mutex lock_;
    std::map<std::string, std::string> storage_;  // item name to value
};

}  // namespace TembraCore
