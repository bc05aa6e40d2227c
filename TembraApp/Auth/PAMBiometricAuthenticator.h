#pragma once

// Device-owner authentication on Linux: the user's own login password checked through PAM, as
// screen lockers do. Biometrics are never offered. The install's PAM service is used when its
// file exists, the system's fallback service otherwise; where PAM cannot start, the device
// cannot authenticate its owner (`blocked`).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TembraCore/Auth/BiometricAuthenticator.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

class PAMBiometricAuthenticator final : public TembraCore::BiometricAuthenticator {
  public:
    // Asks the user for the password with the reason text; nothing when the user cancels. Called
    // on a worker thread and may block until the user answers.
    using PasswordPrompt = std::function<std::optional<std::string>(const std::string& reason)>;

    struct Configuration {
        std::string service = "tembra";         // the service file the install provides
        std::string fallbackService = "login";  // what screen lockers build on
        // The folder of service files; the system's own folders when absent.
        std::optional<std::filesystem::path> configurationDirectory;
        // The account whose password is checked; the process's user when absent.
        std::optional<std::string> user;
    };

    PAMBiometricAuthenticator(Configuration configuration, PasswordPrompt prompt);

    // `devicePassword` when the PAM service starts for the user, else `blocked`.
    Async::Task<TembraCore::BiometricAvailability> availability() override;
    // Runs authentication and the account check with the password the prompt gives. Any failure
    // is false; only the PAM code is logged.
    Async::Task<bool> authenticate(std::string reason) override;

    // The service that will be started: the install's when its file exists, else the fallback.
    std::string serviceName() const;

  private:
    std::optional<std::string> userName() const;
    bool startsForUser() const;
    bool check(const std::string& user, const std::string& password) const;

    Configuration configuration_;
    PasswordPrompt prompt_;
    TembraCore::TembraLogger log_{"biometric"};
};

}  // namespace TembraApp
