#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "TembraCore/Auth/KeychainManaging.h"

namespace TembraCore {

class DevicePreferences;

// The development store: item names and values in clear text, one JSON object in a file of its
// own (0600, folder 0700) that survives relaunches. Only for a developer's machine, chosen by
// "TEMBRA_DEV_KEYCHAIN"; never a fallback for an unusable keychain.
class UserDefaultsKeychainManager final : public KeychainManaging {
  public:
    static constexpr std::string_view suiteName = "ai.tembra.dev.keychain";

    // The store in "<folder>/<suite>.json".
    UserDefaultsKeychainManager(const std::filesystem::path& folder, std::string_view suite);
    ~UserDefaultsKeychainManager() override;

    const std::filesystem::path& file() const;

    using KeychainManaging::delete_;
    using KeychainManaging::read;
    using KeychainManaging::set;

    // A file that cannot be written throws TembraError permission `keychainUnexpectedStatus`
    // carrying the system's error number: a lost write must not pass for a stored token.
    void set(const std::string& value, const std::string& account) override;
    std::optional<std::string> read(const std::string& account) override;
    void delete_(const std::string& account) override;

  private:
    std::unique_ptr<DevicePreferences> defaults_;
};

}  // namespace TembraCore
