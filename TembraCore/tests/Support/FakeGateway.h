#pragma once

// The product's gateway as the account and authentication tests meet it: an HTTP server on
// 127.0.0.1 at a port of its own that keeps accounts, rotating token pairs, reauth tokens and
// one-time codes, answers the "/v1/auth/", "/v1/account/" and "/v1/attribution/handoff" endpoints
// with the gateway's JSON and error bodies, plays scripted answers (status, headers, body, delay)
// in place of its own, and records every request. It logs nothing, so a captured log can be
// searched for the secrets it hands out.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore::Testing {

class FakeGateway {
  public:
    struct Account {
        std::string id;
        std::string email;
        std::optional<std::string> password;
        std::optional<std::string> displayName;
        bool emailVerified = false;
        // Linked identity providers, in link order, each with the provider's subject.
        std::vector<std::pair<std::string, std::string>> identities;
        std::string marketingConsent = "unset";
        std::optional<std::string> marketingUpdatedAt;
        std::string adMeasurementConsent = "unset";
        std::optional<std::string> adMeasurementUpdatedAt;
        bool adMeasurementApplicable = true;
    };

    struct TokenPair {
        std::string accessToken;
        std::string refreshToken;
    };

    // An answer played instead of the gateway's own. Without a status the gateway answers as it
    // would, after the delay.
    struct Script {
        std::optional<int> status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0};
    };

    FakeGateway();
    ~FakeGateway();
    FakeGateway(const FakeGateway&) = delete;
    FakeGateway& operator=(const FakeGateway&) = delete;

    // "http://127.0.0.1:<port>"
    std::string endpoint() const;
    // Closes the listening socket: later connections are refused. Waiting answers end first.
    void stop();

    // A password account; returns its id.
    std::string addAccount(const std::string& email, const std::optional<std::string>& password,
                           const std::optional<std::string>& displayName = std::nullopt);
    // An identity token the gateway accepts as proof of `subject` at `provider`.
    void addIdentityToken(const std::string& idToken, const std::string& provider,
                          const std::string& subject, const std::string& email);
    // A fresh pair for the account, as a sign-in would give.
    TokenPair issueTokens(const std::string& accountId);
    void setAccessTokenLifetime(std::int64_t seconds);
    // What the attribution hand-off answers: {"url": value}, or {} without one.
    void setHandoffURL(std::optional<std::string> url);

    std::optional<Account> account(const std::string& accountId) const;
    std::optional<Account> accountByEmail(const std::string& email) const;
    // The last code sent to the address for "verify-email", "password-reset" or "email-change".
    std::optional<std::string> lastCode(const std::string& purpose, const std::string& email) const;
    bool isRefreshTokenLive(const std::string& refreshToken) const;

    // The next request for `method` and `path` (path without query) gets this answer.
    void script(const std::string& method, const std::string& path, Script answer);

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The gateway's error body: {"error":{"code":..., "details":{...}}}, details left out when empty.
std::string gatewayErrorBody(
    const std::string& code, const std::optional<std::int64_t>& retryAfter = std::nullopt,
    const std::optional<GatewayAvailableMethods>& availableMethods = std::nullopt);

}  // namespace TembraCore::Testing
