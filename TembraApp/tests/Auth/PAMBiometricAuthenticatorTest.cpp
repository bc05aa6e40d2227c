#include "TembraApp/Auth/PAMBiometricAuthenticator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/SensitiveActionGate.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {
namespace pam_authenticator_test {

using TembraCore::BiometricAvailability;

const std::filesystem::path moduleFolder = "/usr/lib/x86_64-linux-gnu/security";

// A private PAM configuration: "tembra" checks the password with a shell script that pam_exec hands
// the typed password on standard input (run through /bin/sh, so a temporary folder mounted without
// execution still serves); "tembra-deny" refuses everyone.
struct PrivatePAM {
    PrivatePAM() {
        const auto script = folder.path() / "check-password";
        write(script,
              "# pam_exec passes the password NUL-terminated on standard input.\n"
              "password=$(tr -d '\\000')\n"
              "[ \"$password\" = 'c0rrect h\u00f6rse' ]\n");
        write(folder.path() / "tembra", "auth required " + (moduleFolder / "pam_exec.so").string() +
                                            " expose_authtok quiet /bin/sh " + script.string() +
                                            "\naccount required " +
                                            (moduleFolder / "pam_permit.so").string() + "\n");
        write(folder.path() / "tembra-deny",
              "auth required " + (moduleFolder / "pam_deny.so").string() + "\naccount required " +
                  (moduleFolder / "pam_permit.so").string() + "\n");
    }

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }

    std::shared_ptr<PAMBiometricAuthenticator> authenticator(
        std::string service, std::optional<std::string> typed,
        std::shared_ptr<std::vector<std::string>> reasons = nullptr) const {
        PAMBiometricAuthenticator::Configuration configuration;
        configuration.service = std::move(service);
        configuration.fallbackService = "tembra-deny";
        configuration.configurationDirectory = folder.path();
        return std::make_shared<PAMBiometricAuthenticator>(
            configuration, [typed, reasons](const std::string& reason) {
                if (reasons)
                    reasons->push_back(reason);
                return typed;
            });
    }

    TembraCore::Testing::TemporaryFolder folder;
};

bool modulesPresent() {
    return std::filesystem::exists(moduleFolder / "pam_exec.so") &&
           std::filesystem::exists(moduleFolder / "pam_deny.so");
}

TEST(PAMBiometricAuthenticator, ChecksThePasswordThroughTheService) {
    if (!modulesPresent())
        GTEST_SKIP() << "the PAM modules of libpam-modules are not installed";
    PrivatePAM pam;
    TembraCore::Testing::LogCapture capture;

    const auto right = pam.authenticator("tembra", "c0rrect h\u00f6rse");
    EXPECT_EQ(right->serviceName(), "tembra");
    EXPECT_EQ(Async::blockOn([&] { return right->availability(); }),
              BiometricAvailability::devicePassword);
    EXPECT_TRUE(Async::blockOn([&] { return right->authenticate("Unlock"); }));

    const auto wrong = pam.authenticator("tembra", "wrong horse");
    EXPECT_FALSE(Async::blockOn([&] { return wrong->authenticate("Unlock"); }));
    const auto cancelled = pam.authenticator("tembra", std::nullopt);
    EXPECT_FALSE(Async::blockOn([&] { return cancelled->authenticate("Unlock"); }));

    // Without the install's service file the fallback is started; here it refuses everyone.
    const auto fallback = pam.authenticator("not-installed", "c0rrect h\u00f6rse");
    EXPECT_EQ(fallback->serviceName(), "tembra-deny");
    EXPECT_FALSE(Async::blockOn([&] { return fallback->authenticate("Unlock"); }));

    const auto text = capture.text();
    EXPECT_NE(text.find("[error] [biometric] biometric evaluate failed code="), std::string::npos);
    EXPECT_EQ(text.find("horse"), std::string::npos) << "no password in the log";
}

TEST(PAMBiometricAuthenticator, IsBlockedWhenNoServiceStarts) {
    PrivatePAM pam;
    PAMBiometricAuthenticator::Configuration configuration;
    configuration.configurationDirectory = pam.folder.path() / "missing";
    configuration.fallbackService = "also-missing";
    PAMBiometricAuthenticator nowhere(
        configuration, [](const std::string&) { return std::optional<std::string>("x"); });
    // Neither the service nor the fallback has a file, and there is no "other" file either.
    EXPECT_EQ(Async::blockOn([&] { return nowhere.availability(); }),
              BiometricAvailability::blocked);
    EXPECT_FALSE(Async::blockOn([&] { return nowhere.authenticate("Unlock"); }));
}

TEST(PAMBiometricAuthenticator, GuardsSensitiveActionsWithTheOwnersPassword) {
    if (!modulesPresent())
        GTEST_SKIP() << "the PAM modules of libpam-modules are not installed";
    PrivatePAM pam;
    auto reasons = std::make_shared<std::vector<std::string>>();
    auto gate = [&](std::optional<std::string> typed) {
        return TembraCore::SensitiveActionGate{
            pam.authenticator("tembra", std::move(typed), reasons),
            std::make_shared<TembraCore::FixedReauthPreference>(true),
            [](TembraCore::SensitiveAction) { return std::string("Delete your account"); }};
    };
    TembraCore::Testing::LogCapture capture;

    const auto right = gate("c0rrect h\u00f6rse");
    EXPECT_NO_THROW(Async::blockOn(
        [&] { return right.authorize(TembraCore::SensitiveAction::deleteAccount); }));
    EXPECT_EQ(*reasons, std::vector<std::string>{"Delete your account"});

    const auto wrong = gate("wrong horse");
    try {
        Async::blockOn([&] { return wrong.authorize(TembraCore::SensitiveAction::deleteAccount); });
        ADD_FAILURE() << "a wrong password was let through";
    } catch (const TembraCore::TembraError& error) {
        EXPECT_EQ(error, TembraCore::TembraError(TembraCore::TembraError::Auth::reauthFailed));
    }
    EXPECT_NE(capture.text().find("[warn] [auth] sensitive-action denied: re-auth verdict false, "
                                  "action=deleteAccount"),
              std::string::npos);
}

}  // namespace pam_authenticator_test
}  // namespace TembraApp
