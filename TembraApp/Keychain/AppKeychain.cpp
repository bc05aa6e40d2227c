#include "TembraApp/Keychain/AppKeychain.h"

#include <cstdlib>

#include "TembraApp/Keychain/KeychainManager.h"
#include "TembraCore/Auth/IdentityBootstrap.h"
#include "TembraCore/Auth/UserDefaultsKeychainManager.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Preferences/DevicePreferences.h"

namespace TembraApp {

AppKeychain makeAppKeychain(const std::optional<std::string>& devSwitch,
                            const std::optional<std::filesystem::path>& configFolder) {
    const TembraCore::TembraLogger log("keychain");
    const bool devRequested = devSwitch && !devSwitch->empty() && *devSwitch != "0";
    if (devRequested && configFolder) {
        log.warn(
            "TEMBRA_DEV_KEYCHAIN active \u2014 UserDefaults-backed keychain. Dev builds only; "
            "identity does not survive reinstall.");
        return {std::make_shared<TembraCore::UserDefaultsKeychainManager>(
                    *configFolder, TembraCore::UserDefaultsKeychainManager::suiteName),
                nullptr};
    }
    if (devRequested)
        log.warn("TEMBRA_DEV_KEYCHAIN active but no configuration folder \u2014 using the keyring");
    return {std::make_shared<KeychainManager>(), nullptr};
}

AppKeychain makeAppKeychain() {
    const char* devSwitch = std::getenv("TEMBRA_DEV_KEYCHAIN");
    const auto preferences = TembraCore::DevicePreferences::defaultFile();
    return makeAppKeychain(devSwitch ? std::optional<std::string>(devSwitch) : std::nullopt,
                           preferences ? std::optional(preferences->parent_path()) : std::nullopt);
}

const AppKeychain& appKeychain() {
    static const AppKeychain keychain = makeAppKeychain();
    return keychain;
}

TembraCore::IdentityContext launchDeviceIdentity(const AppKeychain& keychain) {
    using TembraCore::upperCaseUUIDText;
    TembraCore::KeychainStoreMigration::run(keychain.legacy.get(), *keychain.store);
    TembraCore::UUID device;
    TembraCore::UUID install;
    try {
        const auto ids = TembraCore::IdentityBootstrap(keychain.store).bootstrap();
        device = ids.first;
        install = ids.second;
    } catch (const std::exception& error) {
        TembraCore::TembraLogger("identity")
            .error("identity: bootstrap failed, ids for this launch only: " +
                   TembraCore::diagnosticDescription(error));
        device = TembraCore::UUID::random();
        install = TembraCore::UUID::random();
    }
    return TembraCore::IdentityContext{
        "device", "device", "device", "none", upperCaseUUIDText(device), upperCaseUUIDText(install),
        "owner"};
}

}  // namespace TembraApp
