#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Auth/KeychainStoreMigration.h"

namespace TembraApp {

// The process's keychain: the store every service receives, and the reader of a previous
// keychain layout for the launch migration. Linux has no previous layout, so `legacy` is empty.
struct AppKeychain {
    std::shared_ptr<TembraCore::KeychainManaging> store;
    std::shared_ptr<TembraCore::LegacyKeychainReading> legacy;
};

// The development store only when `devSwitch` (the value of "TEMBRA_DEV_KEYCHAIN") is set, not
// empty and not exactly "0", and a configuration folder is known; it logs its warn line. Otherwise
// the Secret Service. There is no silent fallback to the clear-text store: an unusable keyring
// makes keychain calls fail, it never sends tokens to a file.
AppKeychain makeAppKeychain(const std::optional<std::string>& devSwitch,
                            const std::optional<std::filesystem::path>& configFolder);
// From the environment and $XDG_CONFIG_HOME/Tembra.
AppKeychain makeAppKeychain();

// Built once, on first use, from the environment.
const AppKeychain& appKeychain();

// The launch steps before any database is opened: drains the previous layout into the store,
// reuses or creates the device and install ids (two fresh random ids for this launch only when
// the keychain fails, nothing stored), and returns the device-level identity: account, primary
// subject and subject "device", provider "none", the two ids as upper-case text, role "owner".
TembraCore::IdentityContext launchDeviceIdentity(const AppKeychain& keychain);

}  // namespace TembraApp
