// The signed-in user's operations on the gateway account: account view, e-mail verification and
// change, password reset, consents, the post-sign-up hand-off, server re-authentication and the
// password change and addition. Each takes one session snapshot before its first await; a gateway
// refusal is logged with the operation's label and its wire code and becomes a TembraError.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Auth/AuthServiceGatewayCalls.h"
#include "TembraCore/Auth/CredentialPolicy.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notes/NoteMarkup.h"

namespace TembraCore {

namespace ops = auth_account_operations;

AuthService::GatewaySessionHandle AuthService::gatewaySessionHandle() const {
    if (!gateway_ || !current_)
        throw TembraError(TembraError::Auth::sessionRevoked);
    return GatewaySessionHandle{*gateway_, current_->accountId(), current_->principal().userSub,
                                current_->provider()};
}

Async::Task<GatewayAccountView> AuthService::accountView() {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayAccountView>(
        handle, "account view", &log_, [](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->fetchAccount(std::move(token));
        });
    GatewayAccountView view = co_await std::move(request);
    co_await enter();
    applyAccountView(view, handle.userSub, handle.provider);
    co_return view;
}

Async::Task<void> AuthService::requestEmailVerification() {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request =
        ops::withToken<void>(handle, "verify-email request", &log_,
                             [](const GatewayAuthContext& gateway, std::string token) {
                                 return gateway.client->requestEmailVerification(std::move(token));
                             });
    co_await std::move(request);
}

Async::Task<GatewayAccountView> AuthService::confirmEmailVerification(std::string code) {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayAccountView>(
        handle, "verify-email confirm", &log_,
        [code](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->confirmEmailVerification(std::move(token), code);
        });
    GatewayAccountView view = co_await std::move(request);
    co_await enter();
    applyAccountView(view, handle.userSub, handle.provider);
    log_.info("email verified");
    co_return view;
}

Async::Task<void> AuthService::requestPasswordReset(std::string email) {
    co_await enter();
    if (!gateway_)
        throw TembraError(TembraError::Auth::providerUnavailable);
    const std::string normalized = ops::checkedEmail(email);
    const std::shared_ptr<GatewayClient> client = gateway_->client;
    std::optional<GatewayError> refusal;
    bool offline = false;
    try {
        auto request = client->requestPasswordReset(normalized);
        co_await std::move(request);
    } catch (const GatewayError& error) {
        refusal = error;
    } catch (const TembraError& error) {
        if (!(error == TembraError(TembraError::Auth::networkFailed)))
            throw;
        offline = true;
    }
    co_await enter();
    if (refusal)
        throw ops::refused(log_, "password-reset request", *refusal);
    if (offline)
        throw TembraError(TembraError::Auth::networkRequired);
    log_.info("password-reset request dispatched");
}

Async::Task<void> AuthService::requestEmailChange(std::string newEmail, std::string reauthToken) {
    co_await enter();
    const std::string normalized = ops::checkedEmail(newEmail);
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<void>(
        handle, "email-change request", &log_,
        [reauthToken, normalized](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->requestEmailChange(std::move(token), reauthToken, normalized);
        });
    co_await std::move(request);
    co_await enter();
    log_.info("email-change request dispatched");
}

Async::Task<GatewayAccountView> AuthService::confirmEmailChange(std::string code) {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayAccountView>(
        handle, "email-change confirm", &log_,
        [code](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->confirmEmailChange(std::move(token), code);
        });
    GatewayAccountView view = co_await std::move(request);
    co_await enter();
    applyAccountView(view, handle.userSub, handle.provider);
    log_.info("email change complete");
    co_return view;
}

Async::Task<GatewayMarketingView> AuthService::marketingConsent() {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayMarketingView>(
        handle, "marketing read", &log_, [](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->fetchMarketingConsent(std::move(token));
        });
    GatewayMarketingView view = co_await std::move(request);
    co_return view;
}

Async::Task<GatewayMarketingView> AuthService::setMarketingConsent(bool granted) {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayMarketingView>(
        handle, "marketing write", &log_,
        [granted](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->setMarketingConsent(std::move(token), granted);
        });
    GatewayMarketingView view = co_await std::move(request);
    co_return view;
}

Async::Task<GatewayAdMeasurementView> AuthService::adMeasurementConsent() {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayAdMeasurementView>(
        handle, "ad-measurement read", &log_,
        [](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->fetchAdMeasurementConsent(std::move(token));
        });
    GatewayAdMeasurementView view = co_await std::move(request);
    co_return view;
}

Async::Task<GatewayAdMeasurementView> AuthService::setAdMeasurementConsent(bool granted) {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayAdMeasurementView>(
        handle, "ad-measurement write", &log_,
        [granted](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->setAdMeasurementConsent(std::move(token), granted);
        });
    GatewayAdMeasurementView view = co_await std::move(request);
    co_return view;
}

Async::Task<std::optional<URL>> AuthService::attributionHandoff(std::string path,
                                                                std::string accountId) {
    co_await enter();
    const GatewaySessionHandle handle = gatewaySessionHandle();
    // The hand-off signs the browser in: never for an account other than the one signed in.
    if (handle.accountId != accountId)
        throw TembraError(TembraError::Auth::sessionRevoked);
    auto request = ops::withToken<std::optional<URL>>(
        handle, "attribution handoff", &log_,
        [path](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->requestAttributionHandoff(std::move(token), path);
        });
    std::optional<URL> address = co_await std::move(request);
    co_return address;
}

Async::Task<AuthService::ServerReauth> AuthService::reauthenticateWithIdP(AuthOutcome outcome) {
    co_await enter();
    if (!outcome.idpRegistration)
        throw TembraError(TembraError::Auth::reauthFailed);
    const GatewaySessionHandle handle = gatewaySessionHandle();
    const std::string provider(rawValue(outcome.provider));
    const IdPRegistrationPayload registration = *outcome.idpRegistration;
    auto request = ops::withToken<std::string>(
        handle, "idp reauth", &log_,
        [provider, registration](const GatewayAuthContext& gateway, std::string accessToken) {
            return gateway.client->reauthenticateWithIdP(
                std::move(accessToken), provider, registration.idTokenJWS, registration.rawNonce);
        });
    std::string token = co_await std::move(request);
    co_await enter();
    log_.info("server idp reauth complete");
    co_return ServerReauth{ReauthProof{handle.accountId, ReauthProof::Method::activeSession},
                           std::move(token)};
}

Async::Task<GatewayAccountView> AuthService::addPassword(std::string newPassword,
                                                         std::string reauthToken) {
    co_await enter();
    CredentialPolicy::validatePassword(newPassword);
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<GatewayAccountView>(
        handle, "add password", &log_,
        [newPassword, reauthToken](const GatewayAuthContext& gateway, std::string token) {
            return gateway.client->setPassword(std::move(token), reauthToken, newPassword);
        });
    GatewayAccountView view = co_await std::move(request);
    co_await enter();
    applyAccountView(view, handle.userSub, handle.provider);
    log_.info("password added to account");
    co_return view;
}

Async::Task<AuthService::ServerReauth> AuthService::serverReauth(std::string password) {
    co_await enter();
    if (!gateway_ || !current_)
        throw TembraError(TembraError::Auth::invalidCredentials);
    const GatewaySessionHandle handle = gatewaySessionHandle();
    auto request = ops::withToken<std::string>(
        handle, "server password reauth", &log_,
        [password](const GatewayAuthContext& gateway, std::string accessToken) {
            return gateway.client->reauthenticate(std::move(accessToken), password);
        });
    std::string token = co_await std::move(request);
    co_await enter();
    log_.info("server password reauth complete");
    co_return ServerReauth{ReauthProof{handle.accountId, ReauthProof::Method::password},
                           std::move(token)};
}

Async::Task<void> AuthService::changeServerPassword(std::string currentPassword,
                                                    std::string newPassword) {
    co_await enter();
    CredentialPolicy::validatePassword(newPassword);
    if (canonicallyEqual(newPassword, currentPassword))
        throw TembraError(TembraError::Auth::passwordUnchanged);
    if (!gateway_ || !current_)
        throw TembraError(TembraError::Auth::invalidCredentials);
    const GatewaySessionHandle handle = gatewaySessionHandle();
    const GatewaySessionStore store = handle.gateway.store;
    const std::string accountId = handle.accountId;
    // The reply's account is not used further: the stored tokens stay as they are.
    auto request = ops::withToken<GatewayAccountView>(
        handle, "server password change", &log_,
        [store, accountId, currentPassword, newPassword](const GatewayAuthContext& gateway,
                                                         std::string token) {
            // Read after the token step, so a refresh it ran hands over the rotated token.
            std::string refreshToken;
            try {
                if (auto stored = store.load(accountId))
                    refreshToken = stored->refreshToken;
            } catch (...) {
                // The gateway accepts the change without it; it only ends the other sessions.
            }
            return gateway.client->changePassword(std::move(token), currentPassword, newPassword,
                                                  std::move(refreshToken));
        });
    co_await std::move(request);
    co_await enter();
    log_.info("server password change complete");
}

}  // namespace TembraCore
