#include "TembraCore/Auth/UserDefaultsKeychainManager.h"

#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Preferences/DevicePreferences.h"

namespace TembraCore {

namespace user_defaults_keychain_detail {

template <class Write>
void writeOrThrow(const std::string& account, Write write) {
    try {
        write();
    } catch (const std::filesystem::filesystem_error& failure) {
        const TembraError error(
            TembraError::Permission::KeychainUnexpectedStatus{failure.code().value()});
        TembraLogger("keychain")
            .error("keychain: " + error.diagnosticDescription() +
                   " key=" + KeychainKey::redactedItemName(account));
        throw error;
    }
}

}  // namespace user_defaults_keychain_detail

UserDefaultsKeychainManager::UserDefaultsKeychainManager(const std::filesystem::path& folder,
                                                         std::string_view suite)
    : defaults_(std::make_unique<DevicePreferences>(folder / (std::string(suite) + ".json"))) {}

UserDefaultsKeychainManager::~UserDefaultsKeychainManager() = default;

const std::filesystem::path& UserDefaultsKeychainManager::file() const {
    return defaults_->file();
}

void UserDefaultsKeychainManager::set(const std::string& value, const std::string& account) {
    user_defaults_keychain_detail::writeOrThrow(account,
                                                [&] { defaults_->setString(account, value); });
}

std::optional<std::string> UserDefaultsKeychainManager::read(const std::string& account) {
    return defaults_->stringValue(account);
}

void UserDefaultsKeychainManager::delete_(const std::string& account) {
    user_defaults_keychain_detail::writeOrThrow(account, [&] { defaults_->remove(account); });
}

}  // namespace TembraCore
