#include "TembraCore/Gateway/GatewayClient.h"

#include <array>

#include "TembraCore/Gateway/GatewayEnvelopes.h"

namespace TembraCore {

namespace gateway_client_detail {

using Method = HTTPRequest::Method;

// The providers that may stand in an identity path; anything else would be pasted into the address.
constexpr std::array<std::string_view, 3> unlinkableProviders = {"google", "apple", "local"};

GatewayError refusedBeforeSending(GatewayError::Code code = GatewayError::Code::unrecognized) {
    return GatewayError(code, 0, std::nullopt, std::nullopt);
}

GatewayError undecodable(std::int64_t status) {
    return GatewayError(GatewayError::Code::unrecognized, status, std::nullopt, std::nullopt);
}

// A reply of the account group that does not decode: nothing logged, status 200 whatever 2xx came.
template <class T>
T accountReply(std::optional<T> decoded) {
    if (!decoded)
        throw undecodable(200);
    return std::move(*decoded);
}

}  // namespace gateway_client_detail

std::string gatewayDecodeFailedMessage(std::string_view path) {
    return "gateway response decode failed path=" + std::string(path);
}

std::string gatewayTransportFailureMessage(std::string_view path) {
    return "gateway transport failure path=" + std::string(path);
}

std::string gatewayErrorMessage(std::string_view path, std::int64_t status,
                                GatewayError::Code code) {
    return "gateway error path=" + std::string(path) + " status=" + std::to_string(status) +
           " code=" + std::string(rawValue(code));
}

GatewayClient::GatewayClient(GatewayConfig config, std::shared_ptr<HTTPClient> http)
    : config_(std::move(config)), http_(std::move(http)), log_("auth") {}

template <class T>
T GatewayClient::authenticationReply(const HTTPResponse& response, std::string_view path,
                                     std::optional<T> decoded) const {
    if (decoded)
        return std::move(*decoded);
    log_.error(gatewayDecodeFailedMessage(path));
    throw gateway_client_detail::undecodable(response.status);
}

Async::Task<HTTPResponse> GatewayClient::send(HTTPRequest::Method method, std::string path,
                                              std::optional<GatewayRequestBody> body,
                                              std::optional<std::string> bearer) {
    co_await enter();
    using gateway_client_detail::refusedBeforeSending;
    const std::optional<URL> base = URL::parse(config_.baseURL);
    if (!base || !base->hasAuthority() || base->host().empty())
        throw refusedBeforeSending();
    if (!config_.allowsSending()) {
        log_.warn("gateway refused to send: the gateway address is neither https nor loopback");
        throw refusedBeforeSending();
    }
    const std::optional<URL> address = base->resolving(path);
    if (!address || !address->hasSameOrigin(*base))
        throw refusedBeforeSending();

    HTTPRequest request;
    request.method = method;
    request.url = address->string();
    if (body) {
        request.headers["Content-Type"] = "application/json";
        try {
            request.body = body->encoded();
        } catch (const GatewayBodyEncodingError&) {
            // A body sent without its fields would be a different request; nothing goes out.
            throw refusedBeforeSending(GatewayError::Code::validationFailed);
        }
    }
    if (bearer)
        request.headers["Authorization"] = "Bearer " + *bearer;

    std::optional<HTTPResponse> response;
    try {
        auto exchange = http_->send(std::move(request));
        response = co_await std::move(exchange);
    } catch (...) {
        // The transport's error may quote the request; only the fact is passed on.
    }
    co_await enter();
    if (!response) {
        log_.warn(gatewayTransportFailureMessage(path));
        throw TembraError(TembraError::Auth::networkFailed);
    }
    if (!response->isSuccess()) {
        GatewayError error =
            GatewayError::fromResponse(response->status, response->headers, response->body);
        log_.warn(gatewayErrorMessage(path, response->status, error.code));
        throw error;
    }
    co_return std::move(*response);
}

Async::Task<GatewayAuthEnvelope> GatewayClient::signUp(
    std::string email, std::string password, std::optional<std::string> displayName,
    std::optional<GatewayRegionSignal> regionSignal, std::optional<std::string> signupChannel,
    std::optional<std::string> adMeasurementNotice) {
    co_await enter();
    GatewayRequestBody body;
    body.set("email", std::move(email))
        .set("password", std::move(password))
        .set("displayName", std::move(displayName));
    if (regionSignal)
        body.set("regionSignal", regionSignal->body());
    body.set("adMeasurementNotice", std::move(adMeasurementNotice))
        .set("signupChannel", std::move(signupChannel));
    const std::string path = "/v1/auth/signup";
    auto exchange = send(HTTPRequest::Method::post, path, std::move(body), std::nullopt);
    const HTTPResponse response = co_await std::move(exchange);
    co_return authenticationReply(response, path, GatewayAuthEnvelope::decode(response.body));
}

Async::Task<GatewayAuthEnvelope> GatewayClient::signIn(std::string email, std::string password) {
    co_await enter();
    GatewayRequestBody body;
    body.set("email", std::move(email)).set("password", std::move(password));
    const std::string path = "/v1/auth/signin";
    auto exchange = send(HTTPRequest::Method::post, path, std::move(body), std::nullopt);
    const HTTPResponse response = co_await std::move(exchange);
    co_return authenticationReply(response, path, GatewayAuthEnvelope::decode(response.body));
}

Async::Task<GatewayTokenPair> GatewayClient::refresh(std::string refreshToken) {
    co_await enter();
    GatewayRequestBody body;
    body.set("refreshToken", std::move(refreshToken));
    const std::string path = "/v1/auth/refresh";
    auto exchange = send(HTTPRequest::Method::post, path, std::move(body), std::nullopt);
    const HTTPResponse response = co_await std::move(exchange);
    co_return authenticationReply(response, path, gateway_envelopes::decodeTokens(response.body));
}

Async::Task<void> GatewayClient::signOut(std::string accessToken, std::string refreshToken) {
    co_await enter();
    GatewayRequestBody body;
    body.set("refreshToken", std::move(refreshToken));
    auto exchange = send(HTTPRequest::Method::post, "/v1/auth/signout", std::move(body),
                         std::move(accessToken));
    co_await std::move(exchange);
}

Async::Task<std::string> GatewayClient::reauthenticate(std::string accessToken,
                                                       std::string password) {
    co_await enter();
    GatewayRequestBody body;
    body.set("password", std::move(password));
    const std::string path = "/v1/auth/reauth";
    auto exchange = send(HTTPRequest::Method::post, path, std::move(body), std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return authenticationReply(response, path,
                                  gateway_envelopes::decodeReauthToken(response.body));
}

Async::Task<GatewayIdPEnvelope> GatewayClient::signInWithIdP(GatewayIdPSignInRequest request) {
    co_await enter();
    GatewayRequestBody body;
    body.set("provider", std::move(request.provider))
        .set("idToken", std::move(request.idToken))
        .set("rawNonce", std::move(request.rawNonce))
        .set("authorizationCode", std::move(request.authorizationCode))
        .set("mode", "signin");
    if (request.regionSignal)
        body.set("regionSignal", request.regionSignal->body());
    body.set("adMeasurementNotice", std::move(request.adMeasurementNotice))
        .set("signupChannel", std::move(request.signupChannel));
    const std::string path = "/v1/auth/idp";
    auto exchange = send(HTTPRequest::Method::post, path, std::move(body), std::nullopt);
    const HTTPResponse response = co_await std::move(exchange);
    co_return authenticationReply(response, path, GatewayIdPEnvelope::decode(response.body));
}

Async::Task<std::string> GatewayClient::reauthenticateWithIdP(std::string accessToken,
                                                              std::string provider,
                                                              std::string idToken,
                                                              std::optional<std::string> rawNonce) {
    co_await enter();
    GatewayRequestBody body;
    body.set("provider", std::move(provider))
        .set("idToken", std::move(idToken))
        .set("rawNonce", std::move(rawNonce))
        .set("mode", "reauth");
    const std::string path = "/v1/auth/idp";
    auto exchange = send(HTTPRequest::Method::post, path, std::move(body), std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return authenticationReply(response, path,
                                  gateway_envelopes::decodeReauthToken(response.body));
}

Async::Task<GatewayAccountView> GatewayClient::fetchAccount(std::string accessToken) {
    co_await enter();
    auto exchange =
        send(HTTPRequest::Method::get, "/v1/account", std::nullopt, std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(gateway_envelopes::decodeAccount(response.body));
}

Async::Task<GatewayAccountView> GatewayClient::linkIdentity(
    std::string accessToken, std::string provider, std::string idToken,
    std::optional<std::string> rawNonce, std::optional<std::string> authorizationCode) {
    co_await enter();
    GatewayRequestBody body;
    body.set("provider", std::move(provider))
        .set("idToken", std::move(idToken))
        .set("rawNonce", std::move(rawNonce))
        .set("authorizationCode", std::move(authorizationCode));
    auto exchange = send(HTTPRequest::Method::post, "/v1/account/identities", std::move(body),
                         std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(gateway_envelopes::decodeAccount(response.body));
}

Async::Task<GatewayAccountView> GatewayClient::unlinkIdentity(std::string accessToken,
                                                              std::string provider) {
    co_await enter();
    bool known = false;
    for (const auto name : gateway_client_detail::unlinkableProviders)
        known = known || name == provider;
    if (!known)
        throw gateway_client_detail::refusedBeforeSending();
    auto exchange = send(HTTPRequest::Method::delete_, "/v1/account/identities/" + provider,
                         std::nullopt, std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(gateway_envelopes::decodeAccount(response.body));
}

Async::Task<GatewayAccountView> GatewayClient::setPassword(std::string accessToken,
                                                           std::string reauthToken,
                                                           std::string newPassword) {
    co_await enter();
    GatewayRequestBody body;
    body.set("reauthToken", std::move(reauthToken)).set("newPassword", std::move(newPassword));
    auto exchange = send(HTTPRequest::Method::post, "/v1/account/password", std::move(body),
                         std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(gateway_envelopes::decodeAccount(response.body));
}

Async::Task<void> GatewayClient::deleteAccount(std::string accessToken, std::string reauthToken) {
    co_await enter();
    GatewayRequestBody body;
    body.set("reauthToken", std::move(reauthToken));
    auto exchange =
        send(HTTPRequest::Method::delete_, "/v1/account", std::move(body), std::move(accessToken));
    co_await std::move(exchange);
}

Async::Task<GatewayAdMeasurementView> GatewayClient::fetchAdMeasurementConsent(
    std::string accessToken) {
    co_await enter();
    auto exchange = send(HTTPRequest::Method::get, "/v1/account/ad-measurement", std::nullopt,
                         std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(GatewayAdMeasurementView::decode(response.body));
}

Async::Task<GatewayAdMeasurementView> GatewayClient::setAdMeasurementConsent(
    std::string accessToken, bool granted) {
    co_await enter();
    GatewayRequestBody body;
    body.set("consent", granted ? "granted" : "denied");
    auto exchange = send(HTTPRequest::Method::put, "/v1/account/ad-measurement", std::move(body),
                         std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(GatewayAdMeasurementView::decode(response.body));
}

Async::Task<GatewayMarketingView> GatewayClient::fetchMarketingConsent(std::string accessToken) {
    co_await enter();
    auto exchange = send(HTTPRequest::Method::get, "/v1/account/marketing", std::nullopt,
                         std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(GatewayMarketingView::decode(response.body));
}

Async::Task<GatewayMarketingView> GatewayClient::setMarketingConsent(std::string accessToken,
                                                                     bool granted) {
    co_await enter();
    GatewayRequestBody body;
    body.set("consent", granted ? "granted" : "denied");
    auto exchange = send(HTTPRequest::Method::put, "/v1/account/marketing", std::move(body),
                         std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(GatewayMarketingView::decode(response.body));
}

Async::Task<GatewayAccountView> GatewayClient::changePassword(std::string accessToken,
                                                              std::string currentPassword,
                                                              std::string newPassword,
                                                              std::string refreshToken) {
    co_await enter();
    GatewayRequestBody body;
    body.set("currentPassword", std::move(currentPassword))
        .set("newPassword", std::move(newPassword))
        .set("refreshToken", std::move(refreshToken));
    auto exchange = send(HTTPRequest::Method::post, "/v1/account/password-change", std::move(body),
                         std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(gateway_envelopes::decodeAccount(response.body));
}

Async::Task<void> GatewayClient::requestEmailVerification(std::string accessToken) {
    co_await enter();
    auto exchange = send(HTTPRequest::Method::post, "/v1/auth/verify-email/request", std::nullopt,
                         std::move(accessToken));
    co_await std::move(exchange);
}

Async::Task<GatewayAccountView> GatewayClient::confirmEmailVerification(std::string accessToken,
                                                                        std::string code) {
    co_await enter();
    GatewayRequestBody body;
    body.set("code", std::move(code));
    auto exchange = send(HTTPRequest::Method::post, "/v1/auth/verify-email/confirm",
                         std::move(body), std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(gateway_envelopes::decodeAccount(response.body));
}

Async::Task<void> GatewayClient::requestPasswordReset(std::string email) {
    co_await enter();
    GatewayRequestBody body;
    body.set("email", std::move(email));
    auto exchange = send(HTTPRequest::Method::post, "/v1/auth/password-reset/request",
                         std::move(body), std::nullopt);
    co_await std::move(exchange);
}

Async::Task<GatewayAuthEnvelope> GatewayClient::confirmPasswordReset(std::string email,
                                                                     std::string code,
                                                                     std::string newPassword) {
    co_await enter();
    GatewayRequestBody body;
    body.set("email", std::move(email))
        .set("code", std::move(code))
        .set("newPassword", std::move(newPassword));
    const std::string path = "/v1/auth/password-reset/confirm";
    auto exchange = send(HTTPRequest::Method::post, path, std::move(body), std::nullopt);
    const HTTPResponse response = co_await std::move(exchange);
    co_return authenticationReply(response, path, GatewayAuthEnvelope::decode(response.body));
}

Async::Task<void> GatewayClient::requestEmailChange(std::string accessToken,
                                                    std::string reauthToken, std::string newEmail) {
    co_await enter();
    GatewayRequestBody body;
    body.set("reauthToken", std::move(reauthToken)).set("newEmail", std::move(newEmail));
    auto exchange = send(HTTPRequest::Method::post, "/v1/account/email-change/request",
                         std::move(body), std::move(accessToken));
    co_await std::move(exchange);
}

Async::Task<GatewayAccountView> GatewayClient::confirmEmailChange(std::string accessToken,
                                                                  std::string code) {
    co_await enter();
    GatewayRequestBody body;
    body.set("code", std::move(code));
    auto exchange = send(HTTPRequest::Method::post, "/v1/account/email-change/confirm",
                         std::move(body), std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    co_return gateway_client_detail::accountReply(gateway_envelopes::decodeAccount(response.body));
}

Async::Task<std::optional<URL>> GatewayClient::requestAttributionHandoff(std::string accessToken,
                                                                         std::string path) {
    co_await enter();
    auto exchange = send(HTTPRequest::Method::post, path, std::nullopt, std::move(accessToken));
    const HTTPResponse response = co_await std::move(exchange);
    const auto envelope = gateway_envelopes::decodeHandoff(response.body);
    if (!envelope)
        throw gateway_client_detail::undecodable(response.status);
    if (!*envelope)
        co_return std::nullopt;
    co_return URL::parse(**envelope);
}

}  // namespace TembraCore
