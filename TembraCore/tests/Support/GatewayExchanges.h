#pragma once

// The account and authentication exchanges of the gateway client against the fake gateway, shared
// by the domain tests (cpp-httplib's client) and the application tests (libcurl), so both ports
// are held to the same requests and answers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/tests/Support/FakeGateway.h"

namespace TembraCore::Testing::gateway_exchanges {

// Runs one client call to its end on the shared pool: its value, or its error rethrown.
template <class Make>
auto await(Make make) {
    return Async::blockOn(std::move(make));
}

// The only request the gateway saw since it was last cleared, checked whole: method, target,
// bearer header only when a token is given, "Content-Type" only with a body, and the body's JSON
// members exactly.
inline void expectOnlyRequest(FakeGateway& gateway, const std::string& method,
                              const std::string& target, const std::optional<std::string>& bearer,
                              const std::optional<nlohmann::json>& body) {
    const auto requests = gateway.requests();
    gateway.clearRequests();
    ASSERT_EQ(requests.size(), 1u) << method << " " << target;
    const RecordedRequest& request = requests.front();
    EXPECT_EQ(request.method, method);
    EXPECT_EQ(request.target, target);
    EXPECT_EQ(request.header("Authorization"), bearer ? "Bearer " + *bearer : "") << target;
    if (!body) {
        EXPECT_EQ(request.header("Content-Type"), "") << target;
        EXPECT_EQ(request.body, "") << target;
        return;
    }
    EXPECT_EQ(request.header("Content-Type"), "application/json") << target;
    const nlohmann::json sent = nlohmann::json::parse(request.body, nullptr, false);
    EXPECT_EQ(sent, *body) << target << " sent " << request.body;
}

// No line holds any of the secrets, nor anything shaped like an e-mail address.
inline void expectLogHoldsNone(const std::string& log, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(log.find(secret), std::string::npos) << "log holds a secret";
    }
    static const std::regex address(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+\.[A-Za-z0-9.-]+)");
    EXPECT_FALSE(std::regex_search(log, address)) << "log holds an e-mail address";
}

// Every operation once, in an order that carries the gateway's state from one to the next. The
// client's base address must carry a path of its own ("/api/"), which every request replaces.
// Returns the secrets handed out and used, for the caller's log search.
inline std::vector<std::string> runEveryOperation(GatewayClient& client, FakeGateway& gateway) {
    using nlohmann::json;
    std::vector<std::string> secrets;
    const std::string email = "ada.lovelace@example.com";
    const std::string password = "correct-horse-41";

    const GatewayAuthEnvelope signedUp = await([&] {
        return client.signUp(email, password, std::nullopt,
                             GatewayRegionSignal{std::nullopt, "Europe/Berlin"}, "direct",
                             std::nullopt);
    });
    expectOnlyRequest(gateway, "POST", "/v1/auth/signup", std::nullopt,
                      json{{"email", email},
                           {"password", password},
                           {"regionSignal", {{"timezone", "Europe/Berlin"}}},
                           {"signupChannel", "direct"}});
    EXPECT_EQ(signedUp.account.email, email);
    EXPECT_TRUE(signedUp.account.hasPassword);
    EXPECT_FALSE(signedUp.account.emailVerified);
    EXPECT_EQ(signedUp.tokens.expiresIn, 3600);

    const GatewayAuthEnvelope signedIn = await([&] { return client.signIn(email, password); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/signin", std::nullopt,
                      json{{"email", email}, {"password", password}});
    EXPECT_EQ(signedIn.account, signedUp.account);

    const GatewayTokenPair pair =
        await([&] { return client.refresh(signedIn.tokens.refreshToken); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/refresh", std::nullopt,
                      json{{"refreshToken", signedIn.tokens.refreshToken}});
    EXPECT_NE(pair.refreshToken, signedIn.tokens.refreshToken);
    EXPECT_FALSE(gateway.isRefreshTokenLive(signedIn.tokens.refreshToken));
    const std::string access = pair.accessToken;

    const GatewayAccountView fetched = await([&] { return client.fetchAccount(access); });
    expectOnlyRequest(gateway, "GET", "/v1/account", access, std::nullopt);
    EXPECT_EQ(fetched, signedUp.account);

    const std::string reauth = await([&] { return client.reauthenticate(access, password); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/reauth", access, json{{"password", password}});
    const std::string secondPassword = "battery-staple-42";
    await([&] { return client.setPassword(access, reauth, secondPassword); });
    expectOnlyRequest(gateway, "POST", "/v1/account/password", access,
                      json{{"reauthToken", reauth}, {"newPassword", secondPassword}});

    const std::string thirdPassword = "tr0ubador-and-3";
    const GatewayAccountView changed = await([&] {
        return client.changePassword(access, secondPassword, thirdPassword, pair.refreshToken);
    });
    expectOnlyRequest(gateway, "POST", "/v1/account/password-change", access,
                      json{{"currentPassword", secondPassword},
                           {"newPassword", thirdPassword},
                           {"refreshToken", pair.refreshToken}});
    EXPECT_EQ(changed.id, signedUp.account.id);

    const GatewayMarketingView marketing =
        await([&] { return client.setMarketingConsent(access, false); });
    expectOnlyRequest(gateway, "PUT", "/v1/account/marketing", access, json{{"consent", "denied"}});
    EXPECT_EQ(marketing.consent, GatewayAccountView::MarketingConsent::denied);
    EXPECT_TRUE(marketing.updatedAt);
    EXPECT_EQ(await([&] { return client.fetchMarketingConsent(access); }), marketing);
    expectOnlyRequest(gateway, "GET", "/v1/account/marketing", access, std::nullopt);

    const GatewayAdMeasurementView measurement =
        await([&] { return client.setAdMeasurementConsent(access, true); });
    expectOnlyRequest(gateway, "PUT", "/v1/account/ad-measurement", access,
                      json{{"consent", "granted"}});
    EXPECT_EQ(measurement.consent, GatewayAccountView::AdMeasurementConsent::granted);
    EXPECT_TRUE(measurement.applicable);
    EXPECT_EQ(await([&] { return client.fetchAdMeasurementConsent(access); }), measurement);
    expectOnlyRequest(gateway, "GET", "/v1/account/ad-measurement", access, std::nullopt);

    await([&] { return client.requestEmailVerification(access); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/verify-email/request", access, std::nullopt);
    const std::string verifyCode = gateway.lastCode("verify-email", email).value_or("");
    const GatewayAccountView verified =
        await([&] { return client.confirmEmailVerification(access, verifyCode); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/verify-email/confirm", access,
                      json{{"code", verifyCode}});
    EXPECT_TRUE(verified.emailVerified);

    await([&] { return client.requestPasswordReset(email); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/password-reset/request", std::nullopt,
                      json{{"email", email}});
    const std::string resetCode = gateway.lastCode("password-reset", email).value_or("");
    const std::string fourthPassword = "reset-to-this-4";
    const GatewayAuthEnvelope reset =
        await([&] { return client.confirmPasswordReset(email, resetCode, fourthPassword); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/password-reset/confirm", std::nullopt,
                      json{{"email", email}, {"code", resetCode}, {"newPassword", fourthPassword}});
    EXPECT_EQ(reset.account.id, signedUp.account.id);

    const std::string idToken = "idt-apple-7f3c9d2e";
    gateway.addIdentityToken(idToken, "apple", "apple-sub-001", email);
    const GatewayAccountView linked = await(
        [&] { return client.linkIdentity(access, "apple", idToken, "nonce-51", std::nullopt); });
    expectOnlyRequest(gateway, "POST", "/v1/account/identities", access,
                      json{{"provider", "apple"}, {"idToken", idToken}, {"rawNonce", "nonce-51"}});
    EXPECT_EQ(linked.identities, (std::vector<GatewayAccountView::Identity>{{"apple"}}));

    const std::string idpReauth =
        await([&] { return client.reauthenticateWithIdP(access, "apple", idToken, std::nullopt); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/idp", access,
                      json{{"provider", "apple"}, {"idToken", idToken}, {"mode", "reauth"}});
    const std::string newEmail = "ada.byron@example.com";
    await([&] { return client.requestEmailChange(access, idpReauth, newEmail); });
    expectOnlyRequest(gateway, "POST", "/v1/account/email-change/request", access,
                      json{{"reauthToken", idpReauth}, {"newEmail", newEmail}});
    const std::string changeCode = gateway.lastCode("email-change", newEmail).value_or("");
    const GatewayAccountView moved =
        await([&] { return client.confirmEmailChange(access, changeCode); });
    expectOnlyRequest(gateway, "POST", "/v1/account/email-change/confirm", access,
                      json{{"code", changeCode}});
    EXPECT_EQ(moved.email, newEmail);

    const GatewayIdPEnvelope viaApple = await([&] {
        return client.signInWithIdP(GatewayIdPSignInRequest{
            "apple", idToken, std::nullopt, "auth-code-93", GatewayRegionSignal{"GB", "UTC"},
            std::nullopt, "We measure ads."});
    });
    expectOnlyRequest(gateway, "POST", "/v1/auth/idp", std::nullopt,
                      json{{"provider", "apple"},
                           {"idToken", idToken},
                           {"authorizationCode", "auth-code-93"},
                           {"mode", "signin"},
                           {"regionSignal", {{"localeRegion", "GB"}, {"timezone", "UTC"}}},
                           {"adMeasurementNotice", "We measure ads."}});
    EXPECT_FALSE(viaApple.created);
    EXPECT_EQ(viaApple.account.id, signedUp.account.id);

    const GatewayAccountView unlinked =
        await([&] { return client.unlinkIdentity(access, "apple"); });
    expectOnlyRequest(gateway, "DELETE", "/v1/account/identities/apple", access, std::nullopt);
    EXPECT_TRUE(unlinked.identities.empty());

    const std::optional<URL> handoff =
        await([&] { return client.requestAttributionHandoff(access, "/v1/attribution/handoff"); });
    expectOnlyRequest(gateway, "POST", "/v1/attribution/handoff", access, std::nullopt);
    EXPECT_EQ(handoff ? handoff->host() : "", "welcome.tembra.invalid");

    await(
        [&] { return client.signOut(viaApple.tokens.accessToken, viaApple.tokens.refreshToken); });
    expectOnlyRequest(gateway, "POST", "/v1/auth/signout", viaApple.tokens.accessToken,
                      json{{"refreshToken", viaApple.tokens.refreshToken}});
    EXPECT_FALSE(gateway.isRefreshTokenLive(viaApple.tokens.refreshToken));

    const std::string lastReauth =
        await([&] { return client.reauthenticate(access, fourthPassword); });
    gateway.clearRequests();
    await([&] { return client.deleteAccount(access, lastReauth); });
    expectOnlyRequest(gateway, "DELETE", "/v1/account", access, json{{"reauthToken", lastReauth}});
    EXPECT_FALSE(gateway.account(signedUp.account.id));

    secrets = {email,
               newEmail,
               password,
               secondPassword,
               thirdPassword,
               fourthPassword,
               access,
               pair.refreshToken,
               reauth,
               idpReauth,
               lastReauth,
               verifyCode,
               resetCode,
               changeCode,
               idToken,
               signedIn.tokens.accessToken,
               viaApple.tokens.accessToken,
               "auth-code-93"};
    return secrets;
}

}  // namespace TembraCore::Testing::gateway_exchanges
