#include "TembraCore/Auth/RemoteAuthProvider.h"

#include <exception>

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Auth/CredentialPolicy.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"

namespace TembraCore {

namespace remote_auth_provider_detail {

std::string normalizedValidEmail(const std::string& email) {
    auto normalized = CredentialPolicy::normalizedEmail(email);
    if (!CredentialPolicy::isValidEmail(normalized))
        throw TembraError(TembraError::Auth::invalidEmail);
    return normalized;
}

// What leaves the provider after the input checks: a gateway refusal as its TembraError, a
// transport failure as `networkRequired`, anything else unchanged.
[[noreturn]] void rethrowMapped(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const GatewayError& error) {
        throw error.tembraError();
    } catch (const TembraError& error) {
        if (error == TembraError(TembraError::Auth::networkFailed))
            throw TembraError(TembraError::Auth::networkRequired);
        throw;
    }
}

}  // namespace remote_auth_provider_detail

RemoteAuthProvider::RemoteAuthProvider(std::shared_ptr<GatewayClient> client,
                                       std::shared_ptr<AccountIdentityRepository> accountIdentity,
                                       std::function<GatewayRegionSignal()> regionSignal,
                                       std::optional<BuildChannel> signupChannel,
                                       std::optional<std::string> adMeasurementDisclosure,
                                       std::function<GatewayInstant()> now)
    : client_(std::move(client)),
      accountIdentity_(std::move(accountIdentity)),
      regionSignal_(std::move(regionSignal)),
      signupChannel_(signupChannel),
      adMeasurementDisclosure_(std::move(adMeasurementDisclosure)),
      now_(std::move(now)) {}

Async::Task<AuthOutcome> RemoteAuthProvider::authenticate(AuthMethod method) {
    co_await enter();
    if (auto* signInMethod = std::get_if<AuthMethod::LocalSignIn>(&method.value)) {
        co_return co_await signIn(std::move(signInMethod->email),
                                  std::move(signInMethod->password));
    }
    if (auto* signUpMethod = std::get_if<AuthMethod::LocalSignUp>(&method.value)) {
        co_return co_await signUp(std::move(signUpMethod->name), std::move(signUpMethod->email),
                                  std::move(signUpMethod->password));
    }
    if (auto* reset = std::get_if<AuthMethod::PasswordReset>(&method.value)) {
        co_return co_await resetPassword(std::move(reset->email), std::move(reset->code),
                                         std::move(reset->newPassword));
    }
    throw TembraError(TembraError::Auth::providerUnavailable);
}

Async::Task<AuthOutcome> RemoteAuthProvider::signIn(std::string email, std::string password) {
    const auto normalized = remote_auth_provider_detail::normalizedValidEmail(email);
    std::exception_ptr failure;
    std::optional<AuthOutcome> result;
    try {
        const GatewayAuthEnvelope envelope =
            co_await client_->signIn(normalized, std::move(password));
        log_.info("remote sign-in complete");
        result = outcome(envelope, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        remote_auth_provider_detail::rethrowMapped(failure);
    co_return std::move(*result);
}

Async::Task<AuthOutcome> RemoteAuthProvider::signUp(std::string name, std::string email,
                                                    std::string password) {
    const auto normalized = remote_auth_provider_detail::normalizedValidEmail(email);
    CredentialPolicy::validatePassword(password);
    std::optional<std::string> displayName = trimmingWhitespaceAndNewlines(name);
    if (displayName->empty())
        displayName.reset();
    std::optional<GatewayRegionSignal> region = regionSignal_();
    std::optional<std::string> channel;
    if (signupChannel_)
        channel = std::string(rawValue(*signupChannel_));
    std::exception_ptr failure;
    std::optional<AuthOutcome> result;
    try {
        const GatewayAuthEnvelope envelope = co_await client_->signUp(
            normalized, std::move(password), std::move(displayName), std::move(region),
            std::move(channel), adMeasurementDisclosure_);
        log_.info("remote sign-up complete (new account)");
        result = outcome(envelope, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        remote_auth_provider_detail::rethrowMapped(failure);
    co_return std::move(*result);
}

Async::Task<AuthOutcome> RemoteAuthProvider::resetPassword(std::string email, std::string code,
                                                           std::string newPassword) {
    const auto normalized = remote_auth_provider_detail::normalizedValidEmail(email);
    CredentialPolicy::validatePassword(newPassword);
    std::exception_ptr failure;
    std::optional<AuthOutcome> result;
    try {
        const GatewayAuthEnvelope envelope = co_await client_->confirmPasswordReset(
            normalized, std::move(code), std::move(newPassword));
        log_.info("password reset confirmed — signed in with a fresh pair");
        result = outcome(envelope, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        remote_auth_provider_detail::rethrowMapped(failure);
    co_return std::move(*result);
}

AuthOutcome RemoteAuthProvider::outcome(const GatewayAuthEnvelope& envelope, bool createdAccount) {
    const GatewayAccountView& account = envelope.account;
    // A refusal (the identity belongs to another local account) is logged and thrown as
    // `invalidCredentials` by the repository; the pair the gateway issued is then dropped.
    accountIdentity_->adoptAccount(account.id, std::string(rawValue(kind())), account.id,
                                   account.email, account.emailVerified, account.displayName);
    const GatewaySession session = envelope.tokens.session(now_());

    AuthOutcome result;
    result.principal =
        Principal{account.id, account.displayName.value_or(""), account.email, "owner"};
    result.provider = AuthProviderKind::local;
    result.keychainWrites = session.keychainWrites(account.id);
    result.emailVerified = account.emailVerified;
    result.createdAccount = createdAccount;
    return result;
}

}  // namespace TembraCore
