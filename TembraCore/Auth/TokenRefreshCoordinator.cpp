#include "TembraCore/Auth/TokenRefreshCoordinator.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewaySession.h"

namespace TembraCore {

namespace token_refresh_coordinator_detail {

KeychainKey slot(const std::string& userSub, KeychainKey::GoogleTokenSlot slot) {
    return KeychainKey::googleToken(userSub, slot);
}

}  // namespace token_refresh_coordinator_detail

const std::set<std::string>& TokenRefreshCoordinator::revocationErrorCodes() {
    static const std::set<std::string> codes = {"invalid_grant", "invalid_rapt"};
    return codes;
}

std::shared_ptr<TokenRefreshCoordinator> TokenRefreshCoordinator::make(
    std::shared_ptr<HTTPClient> http, std::shared_ptr<KeychainManaging> keychain,
    std::string clientID, std::optional<std::string> clientSecret, std::string tokenEndpoint,
    Now now) {
    return std::make_shared<TokenRefreshCoordinator>(std::move(http), std::move(keychain),
                                                     std::move(clientID), std::move(clientSecret),
                                                     std::move(tokenEndpoint), std::move(now));
}

TokenRefreshCoordinator::TokenRefreshCoordinator(std::shared_ptr<HTTPClient> http,
                                                 std::shared_ptr<KeychainManaging> keychain,
                                                 std::string clientID,
                                                 std::optional<std::string> clientSecret,
                                                 std::string tokenEndpoint, Now now)
    : http_(std::move(http)),
      keychain_(std::move(keychain)),
      clientID_(std::move(clientID)),
      clientSecret_(std::move(clientSecret)),
      tokenEndpoint_(std::move(tokenEndpoint)),
      now_(std::move(now)),
      log_("auth") {}

Async::Task<std::string> TokenRefreshCoordinator::accessToken(std::string userSub) {
    co_await enter();
    const GoogleTokens stored = loadTokens(userSub);
    const double remaining = (stored.expiresAt - now_()).count();
    // An empty access token would go out as a bearer of nothing: it counts as expired.
    if (remaining > minimumRemainingSeconds && !stored.accessToken.empty())
        co_return stored.accessToken;
    Async::Task<GoogleTokens> refreshing = refresh(userSub, stored.refreshToken);
    const GoogleTokens refreshed = co_await std::move(refreshing);
    co_return usableAccessToken(refreshed);
}

Async::Task<std::string> TokenRefreshCoordinator::refreshedAccessToken(std::string userSub) {
    co_await enter();
    const GoogleTokens stored = loadTokens(userSub);
    Async::Task<GoogleTokens> refreshing = refresh(userSub, stored.refreshToken);
    const GoogleTokens refreshed = co_await std::move(refreshing);
    co_return usableAccessToken(refreshed);
}

std::string TokenRefreshCoordinator::usableAccessToken(const GoogleTokens& tokens) {
    // The rotated refresh token is stored already; an empty access token is an unusable answer.
    if (tokens.accessToken.empty())
        throw TembraError(TembraError::Auth::tokenRefreshFailed);
    return tokens.accessToken;
}

Async::Task<GoogleTokens> TokenRefreshCoordinator::refresh(std::string userSub,
                                                           std::string refreshToken) {
    co_await enter();
    auto found = inFlight_.find(userSub);
    if (found == inFlight_.end()) {
        auto self = shared_from_this();
        auto run = [self, userSub, refreshToken] {
            return self->runRefresh(userSub, refreshToken);
        };
        // Its own cancellation state: a caller that gives up leaves the exchange running, so a
        // rotated refresh token is still stored.
        found = inFlight_.emplace(userSub, Async::spawn(executor(), std::move(run))).first;
    }
    const Async::TaskHandle<GoogleTokens> running = found->second;
    GoogleTokens tokens = co_await running.value();
    co_return tokens;
}

Async::Task<GoogleTokens> TokenRefreshCoordinator::runRefresh(std::string userSub,
                                                              std::string refreshToken) {
    co_await enter();
    std::optional<GoogleTokens> tokens;
    std::exception_ptr error;
    try {
        Async::Task<GoogleTokens> exchange = performRefresh(userSub, refreshToken);
        tokens = co_await std::move(exchange);
    } catch (...) {
        error = std::current_exception();
    }
    co_await enter();
    inFlight_.erase(userSub);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*tokens);
}

Async::Task<GoogleTokens> TokenRefreshCoordinator::performRefresh(std::string userSub,
                                                                  std::string refreshToken) {
    using Slot = KeychainKey::GoogleTokenSlot;
    using token_refresh_coordinator_detail::slot;
    std::map<std::string, std::string> fields = {
        {"client_id", clientID_}, {"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
    if (clientSecret_)
        fields["client_secret"] = *clientSecret_;
    std::optional<HTTPResponse> response;
    try {
        Async::Task<HTTPResponse> sending =
            http_->send(HTTPRequest::formPost(tokenEndpoint_, fields));
        response = co_await std::move(sending);
    } catch (...) {
    }
    co_await enter();
    if (!response)
        throw TembraError(TembraError::Auth::networkFailed);
    if (response->status == 400 || response->status == 401) {
        const std::optional<std::string> code = refreshErrorCode(response->body);
        if (code && revocationErrorCodes().contains(*code)) {
            log_.warn(hardFailureText(*code));
            throw TembraError(TembraError::Auth::tokenRefreshFailed);
        }
        log_.warn(transientFailureText(response->status));
        throw TembraError(TembraError::Auth::networkFailed);
    }
    if (!response->isSuccess())
        throw TembraError(TembraError::Auth::networkFailed);

    const GoogleTokens tokens = parseRefreshResponse(response->body, refreshToken, userSub);
    // The refresh token first, so a rotated one is kept even when a later slot cannot be written.
    keychain_->set(tokens.refreshToken, slot(userSub, Slot::refresh));
    keychain_->set(tokens.accessToken, slot(userSub, Slot::access));
    keychain_->set(tokens.idToken, slot(userSub, Slot::id));
    keychain_->set(gatewayExpiryText(tokens.expiresAt), slot(userSub, Slot::expiresAt));
    log_.info("token refreshed (preemptive=true)");
    co_return tokens;
}

GoogleTokens TokenRefreshCoordinator::parseRefreshResponse(std::string_view body,
                                                           const std::string& previousRefreshToken,
                                                           const std::string& userSub) {
    using nlohmann::json;
    const json object = json::parse(body, nullptr, false);
    if (!object.is_object() || !object.contains("access_token") ||
        !object["access_token"].is_string() || !object.contains("expires_in") ||
        !object["expires_in"].is_number())
        throw TembraError(TembraError::Auth::tokenRefreshFailed);
    GoogleTokens tokens;
    tokens.accessToken = object["access_token"].get<std::string>();
    const double expiresIn = object["expires_in"].get<double>();
    tokens.refreshToken = previousRefreshToken;
    if (object.contains("refresh_token") && object["refresh_token"].is_string())
        tokens.refreshToken = object["refresh_token"].get<std::string>();
    if (object.contains("id_token") && object["id_token"].is_string()) {
        tokens.idToken = object["id_token"].get<std::string>();
    } else {
        try {
            tokens.idToken = loadTokens(userSub).idToken;
        } catch (...) {
            tokens.idToken.clear();
        }
    }
    tokens.expiresAt = now_() + std::chrono::duration<double>(expiresIn);
    return tokens;
}

GoogleTokens TokenRefreshCoordinator::loadTokens(const std::string& userSub) {
    using Slot = KeychainKey::GoogleTokenSlot;
    using token_refresh_coordinator_detail::slot;
    const std::optional<std::string> access = keychain_->read(slot(userSub, Slot::access));
    const std::optional<std::string> id = keychain_->read(slot(userSub, Slot::id));
    const std::optional<std::string> expiry = keychain_->read(slot(userSub, Slot::expiresAt));
    const std::optional<std::string> refresh = keychain_->read(slot(userSub, Slot::refresh));
    if (!refresh || refresh->empty())
        throw TembraError(TembraError::Auth::tokenRefreshFailed);
    std::optional<IDTokenInstant> expiresAt;
    if (expiry)
        expiresAt = parseGatewayExpiryText(*expiry);
    return GoogleTokens{access.value_or(""), *refresh, id.value_or(""),
                        expiresAt.value_or(IDTokenInstant(
                            std::chrono::duration<double>(-std::numeric_limits<double>::max())))};
}

std::optional<std::string> TokenRefreshCoordinator::refreshErrorCode(std::string_view body) {
    const nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
    if (!object.is_object() || !object.contains("error") || !object["error"].is_string())
        return std::nullopt;
    return object["error"].get<std::string>();
}

std::string TokenRefreshCoordinator::hardFailureText(std::string_view code) {
    return "token refresh failed: " + std::string(code) + " (hard)";
}

std::string TokenRefreshCoordinator::transientFailureText(std::int64_t status) {
    return "token refresh got " + std::to_string(status) + " without a revocation code (transient)";
}

Async::Task<std::size_t> TokenRefreshCoordinator::inFlightCount() {
    co_await enter();
    co_return inFlight_.size();
}

}  // namespace TembraCore
