#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace TembraCore {

// One item the system keeps in the keychain, named by `itemName()`. Only the items of the user's
// own model-provider keys are known so far.
class KeychainKey {
  public:
    static KeychainKey openaiApiKey() { return KeychainKey(Kind::openaiApiKey); }
    static KeychainKey geminiApiKey() { return KeychainKey(Kind::geminiApiKey); }

    // "ai.tembra.shared.openai_api_key", "ai.tembra.shared.gemini_api_key".
    std::string itemName() const;

    bool operator==(const KeychainKey&) const = default;

  private:
    enum class Kind { openaiApiKey, geminiApiKey };

    explicit KeychainKey(Kind kind) : kind_(kind) {}

    Kind kind_;
};

// The store of secrets by item name. Every requirement may throw when the keychain cannot be used.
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

  private:
    std::mutex lock_;
    std::map<std::string, std::string> storage_;  // item name to value
};

}  // namespace TembraCore
