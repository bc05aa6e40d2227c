#include "TembraApp/Auth/PAMBiometricAuthenticator.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Async/Executor.h"

namespace TembraApp {

namespace pam_authenticator_detail {

// The system's folders of service files, in the order Linux-PAM reads them.
const std::filesystem::path systemFolders[] = {"/etc/pam.d", "/usr/lib/pam.d"};

// Answers every password prompt with the one password, and every message with nothing. PAM frees
// the answers; the copies are wiped first by PAM's own clean-up of the password.
int conversation(int count, const struct pam_message** messages, struct pam_response** responses,
                 void* context) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto* password = static_cast<const std::string*>(context);
    auto* replies = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (replies == nullptr)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON)
            continue;
        replies[i].resp = password == nullptr ? nullptr : ::strdup(password->c_str());
        if (password != nullptr && replies[i].resp == nullptr) {
            for (int j = 0; j < i; ++j)
                std::free(replies[j].resp);
            std::free(replies);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

pam_handle_t* start(const std::string& service, const std::string& user,
                    const std::optional<std::filesystem::path>& folder, const pam_conv* conv,
                    int& status) {
    pam_handle_t* handle = nullptr;
    status = folder
                 ? pam_start_confdir(service.c_str(), user.c_str(), conv, folder->c_str(), &handle)
                 : pam_start(service.c_str(), user.c_str(), conv, &handle);
    return handle;
}

void wipe(std::string& secret) {
    ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace pam_authenticator_detail

PAMBiometricAuthenticator::PAMBiometricAuthenticator(Configuration configuration,
                                                     PasswordPrompt prompt)
    : configuration_(std::move(configuration)), prompt_(std::move(prompt)) {}

std::string PAMBiometricAuthenticator::serviceName() const {
    std::error_code ignored;
    if (configuration_.configurationDirectory) {
        if (std::filesystem::exists(*configuration_.configurationDirectory / configuration_.service,
                                    ignored))
            return configuration_.service;
        return configuration_.fallbackService;
    }
    for (const auto& folder : pam_authenticator_detail::systemFolders) {
        if (std::filesystem::exists(folder / configuration_.service, ignored))
            return configuration_.service;
    }
    return configuration_.fallbackService;
}

std::optional<std::string> PAMBiometricAuthenticator::userName() const {
    if (configuration_.user)
        return configuration_.user;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return std::nullopt;
    return std::string(found->pw_name);
}

bool PAMBiometricAuthenticator::startsForUser() const {
    const auto user = userName();
    if (!user)
        return false;
    const pam_conv conv{pam_authenticator_detail::conversation, nullptr};
    int status = PAM_SUCCESS;
    pam_handle_t* handle = pam_authenticator_detail::start(
        serviceName(), *user, configuration_.configurationDirectory, &conv, status);
    if (handle != nullptr)
        pam_end(handle, status);
    return status == PAM_SUCCESS;
}

bool PAMBiometricAuthenticator::check(const std::string& user, const std::string& password) const {
    const pam_conv conv{pam_authenticator_detail::conversation,
                        const_cast<std::string*>(&password)};
    int status = PAM_SUCCESS;
    pam_handle_t* handle = pam_authenticator_detail::start(
        serviceName(), user, configuration_.configurationDirectory, &conv, status);
    if (status == PAM_SUCCESS)
        status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS)
        status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (handle != nullptr)
        pam_end(handle, status);
    if (status != PAM_SUCCESS)
        log_.error("biometric evaluate failed code=" + std::to_string(status));
    return status == PAM_SUCCESS;
}

Async::Task<TembraCore::BiometricAvailability> PAMBiometricAuthenticator::availability() {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return startsForUser() ? TembraCore::BiometricAvailability::devicePassword
                              : TembraCore::BiometricAvailability::blocked;
}

Async::Task<bool> PAMBiometricAuthenticator::authenticate(std::string reason) {
    // PAM and the prompt block: never on the caller's executor.
    co_await Async::resumeOn(Async::ThreadPool::shared());
    const auto user = userName();
    if (!user || !prompt_)
        co_return false;
    auto password = prompt_(reason);
    if (!password)
        co_return false;
    const bool passed = check(*user, *password);
    pam_authenticator_detail::wipe(*password);
    co_return passed;
}

}  // namespace TembraApp
