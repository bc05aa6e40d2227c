#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "TembraCore/Auth/LocalAuthProvider.h"
#include "TembraCore/Repositories/LocalCredentialRepository.h"
#include "TembraCore/tests/Auth/AuthServiceRig.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace auth_account_operations_test {

using Testing::authError;
using Testing::AuthServiceRig;
using Testing::outcomeFor;
using Testing::tembraErrorOf;
using Auth = TembraError::Auth;

std::vector<Testing::RecordedRequest> requestsTo(const Testing::FakeGateway& gateway,
                                                 const std::string& path) {
    std::vector<Testing::RecordedRequest> found;
    for (const auto& request : gateway.requests())
        if (request.target == path)
            found.push_back(request);
    return found;
}

nlohmann::json lastBody(const Testing::FakeGateway& gateway, const std::string& path) {
    const auto found = requestsTo(gateway, path);
    return found.empty() ? nlohmann::json(nullptr) : nlohmann::json::parse(found.back().body);
}

// Waits (up to a minute, for loaded machines) for a condition another thread brings about.
template <class Condition>
void waitUntil(Condition condition) {
    for (int i = 0; i < 12000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(condition());
}

// A Google identity signed in through the gateway, which creates the server account.
struct SignedIn {
    explicit SignedIn(std::int64_t accessLifetimeSeconds = 3600) {
        rig.gateway.setAccessTokenLifetime(accessLifetimeSeconds);
        rig.gateway.addIdentityToken("id-token", "google", "g-sub", "ada@example.com");
        AuthOutcome outcome =
            outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com", "Ada");
        outcome.idpRegistration = IdPRegistrationPayload{"id-token", std::nullopt, std::nullopt};
        accountId = rig.signIn(outcome)->accountId();
        rig.gateway.clearRequests();
    }
    std::string bearer(const std::string& path) const {
        const auto found = requestsTo(rig.gateway, path);
        return found.empty() ? "" : found.back().header("Authorization");
    }
    AuthServiceRig rig;
    std::string accountId;
};

// "é" as "e" and a combining acute accent: two code points, one character.
std::string decomposed(int characters) {
    std::string text;
    for (int i = 0; i < characters; ++i)
        text += "e\xCC\x81";
    return text;
}

TEST(AuthServiceAccountOperations, LocalChecksComeBeforeTheSessionCheckAndSendNothing) {
    AuthServiceRig rig;
    auto& service = *rig.service;
    struct Case {
        std::string name;
        std::function<void()> call;
        TembraError expected;
    };
    const Case cases[] = {
        {"e-mail change, bad address",
         [&] { Async::blockOn([&] { return service.requestEmailChange("ada@example", "t"); }); },
         authError(Auth::invalidEmail)},
        {"e-mail change, good address",
         [&] { Async::blockOn([&] { return service.requestEmailChange("a@b.co", "t"); }); },
         authError(Auth::sessionRevoked)},
        {"add password, 7 characters",
         [&] { Async::blockOn([&] { return service.addPassword("1234567", "t"); }); },
         authError(Auth::passwordTooShort)},
        {"add password, 8 characters",
         [&] { Async::blockOn([&] { return service.addPassword("12345678", "t"); }); },
         authError(Auth::sessionRevoked)},
        {"add password, 7 decomposed characters",
         [&] { Async::blockOn([&] { return service.addPassword(decomposed(7), "t"); }); },
         authError(Auth::passwordTooShort)},
        {"add password, 8 decomposed characters",
         [&] { Async::blockOn([&] { return service.addPassword(decomposed(8), "t"); }); },
         authError(Auth::sessionRevoked)},
        {"idp reauth without registration",
         [&] {
             Async::blockOn([&] {
                 return service.reauthenticateWithIdP(
                     outcomeFor(AuthProviderKind::google, "g", "a@b.co"));
             });
         },
         authError(Auth::reauthFailed)},
        {"account view", [&] { Async::blockOn([&] { return service.accountView(); }); },
         authError(Auth::sessionRevoked)},
        {"hand-off",
         [&] {
             Async::blockOn(
                 [&] { return service.attributionHandoff("/v1/attribution/handoff", "x"); });
         },
         authError(Auth::sessionRevoked)},
        {"server reauth", [&] { Async::blockOn([&] { return service.serverReauth("pw"); }); },
         authError(Auth::invalidCredentials)},
        {"password change, 7 characters",
         [&] { Async::blockOn([&] { return service.changeServerPassword("old", "1234567"); }); },
         authError(Auth::passwordTooShort)},
        {"password change, canonically the same",
         [&] {
             Async::blockOn([&] {
                 return service.changeServerPassword(
                     decomposed(8),
                     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
             });
         },
         authError(Auth::passwordUnchanged)},
        {"password change, signed out",
         [&] {
             Async::blockOn([&] { return service.changeServerPassword("old-pass", "new-pass"); });
         },
         authError(Auth::invalidCredentials)},
        {"password reset, bad address",
         [&] { Async::blockOn([&] { return service.requestPasswordReset("ada"); }); },
         authError(Auth::invalidEmail)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tembraErrorOf(c.call), c.expected) << c.name;
    EXPECT_TRUE(rig.gateway.requests().empty());

    auto offline = rig.makeService(/*withGateway=*/false);
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn([&] { return offline->requestPasswordReset("ada@example.com"); });
              }),
              authError(Auth::providerUnavailable));
}

TEST(AuthServiceAccountOperations, PasswordResetSendsTheNormalisedAddressWhileSignedOut) {
    AuthServiceRig rig;
    Testing::LogCapture log;
    Async::blockOn(
        [&] { return rig.service->requestPasswordReset("  Ada.Lovelace+x@Mail.Example.COM\n"); });
    const auto sent = requestsTo(rig.gateway, "/v1/auth/password-reset/request");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body)["email"], "ada.lovelace+x@mail.example.com");
    EXPECT_EQ(sent[0].header("Authorization"), "");
    EXPECT_NE(log.text().find("password-reset request dispatched"), std::string::npos);

    for (const std::string bad : {"ada@example", "ada@example.c", "ada lovelace@example.com", ""})
        EXPECT_EQ(tembraErrorOf([&] {
                      Async::blockOn([&] { return rig.service->requestPasswordReset(bad); });
                  }),
                  authError(Auth::invalidEmail))
            << bad;
    EXPECT_EQ(requestsTo(rig.gateway, "/v1/auth/password-reset/request").size(), 1u);

    rig.gateway.stop();
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn([&] { return rig.service->requestPasswordReset("a@b.co"); });
              }),
              authError(Auth::networkRequired));
}

TEST(AuthServiceAccountOperations, EachRefusalLogsItsLabelAndCodeAndThrowsTheMappedError) {
    SignedIn signedIn;
    auto& rig = signedIn.rig;
    auto& service = *rig.service;
    struct Case {
        std::string method;
        std::string path;
        int status;
        std::string code;
        std::function<void()> call;
        std::string line;
        TembraError expected;
        std::optional<GatewayAvailableMethods> methods = std::nullopt;
    };
    const Case cases[] = {
        {"POST", "/v1/auth/verify-email/confirm", 400, "invalid_code",
         [&] { Async::blockOn([&] { return service.confirmEmailVerification("123"); }); },
         "verify-email confirm failed code=invalid_code", authError(Auth::invalidOTPCode)},
        {"POST", "/v1/account/email-change/confirm", 400, "invalid_code",
         [&] { Async::blockOn([&] { return service.confirmEmailChange("123"); }); },
         "email-change confirm failed code=invalid_code", authError(Auth::invalidOTPCode)},
        {"PUT", "/v1/account/marketing", 500, "internal_error",
         [&] { Async::blockOn([&] { return service.setMarketingConsent(true); }); },
         "marketing write failed code=internal_error", authError(Auth::serviceUnavailable)},
        {"GET", "/v1/account/ad-measurement", 401, "invalid_session",
         [&] { Async::blockOn([&] { return service.adMeasurementConsent(); }); },
         "ad-measurement read failed code=invalid_session", authError(Auth::sessionRevoked)},
        {"POST", "/v1/account/email-change/request", 409, "email_in_use_by_other_account",
         [&] { Async::blockOn([&] { return service.requestEmailChange("b@c.de", "r"); }); },
         "email-change request failed code=email_in_use_by_other_account",
         TembraError(Auth(Auth::EmailInUseByOtherAccount{false, {}}))},
        {"POST", "/v1/account/email-change/request", 409, "email_in_use_by_other_account",
         [&] { Async::blockOn([&] { return service.requestEmailChange("b@c.de", "r"); }); },
         "email-change request failed code=email_in_use_by_other_account",
         TembraError(Auth(Auth::EmailInUseByOtherAccount{true, {"google", "apple"}})),
         GatewayAvailableMethods{true, {"google", "apple"}}},
        {"POST", "/v1/auth/password-reset/request", 429, "rate_limited",
         [&] { Async::blockOn([&] { return service.requestPasswordReset("a@b.co"); }); },
         "password-reset request failed code=rate_limited",
         TembraError(Auth(Auth::RateLimited{std::nullopt}))},
    };
    for (const auto& c : cases) {
        Testing::LogCapture log;
        rig.gateway.script(
            c.method, c.path,
            {c.status, {}, Testing::gatewayErrorBody(c.code, std::nullopt, c.methods)});
        EXPECT_EQ(tembraErrorOf(c.call), c.expected) << c.path;
        EXPECT_NE(log.text().find("[auth] " + c.line), std::string::npos) << log.text();
    }
}

TEST(AuthServiceAccountOperations, TheAccessTokenIsRefreshedFirstOnlyWithAMinuteOrLessLeft) {
    for (const auto& [lifetime, refreshes] : {std::pair{59, 1u}, std::pair{61, 0u}}) {
        SignedIn signedIn(lifetime);
        const auto stored = signedIn.rig.store.load(signedIn.accountId);
        ASSERT_TRUE(stored);
        const auto view = Async::blockOn([&] { return signedIn.rig.service->marketingConsent(); });
        EXPECT_EQ(view.consent, GatewayAccountView::MarketingConsent::unset);
        EXPECT_EQ(requestsTo(signedIn.rig.gateway, "/v1/auth/refresh").size(), refreshes)
            << lifetime;
        const auto now = signedIn.rig.store.load(signedIn.accountId);
        EXPECT_EQ(signedIn.bearer("/v1/account/marketing"), "Bearer " + now->accessToken);
        EXPECT_EQ(now->accessToken != stored->accessToken, refreshes == 1u) << lifetime;
    }
}

TEST(AuthServiceAccountOperations, TheLocalRefreshWritesTheStartingAccountEvenAfterASignOut) {
    SignedIn signedIn(30);  // the call waits on the refresh gate
    auto& rig = signedIn.rig;
    const nlohmann::json account = {{"id", signedIn.accountId},
                                    {"email", "new@example.com"},
                                    {"emailVerified", true},
                                    {"displayName", "Ada L."},
                                    {"identities", nlohmann::json::array()},
                                    {"hasPassword", false},
                                    {"marketingConsent", "granted"},
                                    {"adMeasurementConsent", "unset"}};
    rig.gateway.script("GET", "/v1/account",
                       {200, {}, nlohmann::json{{"account", account}}.dump()});
    rig.http->close();
    auto call =
        Async::spawn(Async::ThreadPool::shared(), [&] { return rig.service->accountView(); });
    waitUntil([&] { return rig.http->held() == 1; });
    Async::blockOn([&] { return rig.service->signOut(); });
    rig.http->open();
    const GatewayAccountView view = call.get();

    EXPECT_EQ(view.email, "new@example.com");
    EXPECT_EQ(rig.current(), nullptr);
    const auto known = rig.knownAccounts->account("g-sub");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->email, "new@example.com");
    EXPECT_EQ(known->displayName, "Ada L.");
    const auto identity = rig.identities->identity("google", "g-sub");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->email, "new@example.com");
    EXPECT_TRUE(identity->emailVerified);
}

TEST(AuthServiceAccountOperations, TheHandOffIsForTheSignedInAccountOnly) {
    SignedIn signedIn;
    auto& rig = signedIn.rig;
    const std::string path = "/v1/attribution/handoff";
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn([&] { return rig.service->attributionHandoff(path, "another"); });
              }),
              authError(Auth::sessionRevoked));
    EXPECT_TRUE(rig.gateway.requests().empty());

    rig.gateway.setHandoffURL("https://tembra.example/welcome?t=1");
    const auto url =
        Async::blockOn([&] { return rig.service->attributionHandoff(path, signedIn.accountId); });
    ASSERT_TRUE(url);
    EXPECT_EQ(url->string(), "https://tembra.example/welcome?t=1");
    rig.gateway.setHandoffURL(std::nullopt);
    EXPECT_EQ(
        Async::blockOn([&] { return rig.service->attributionHandoff(path, signedIn.accountId); }),
        std::nullopt);
}

TEST(AuthServiceAccountOperations, IdPReauthSendsTheRegistrationAndProvesTheActiveSession) {
    SignedIn signedIn;
    auto& rig = signedIn.rig;
    AuthOutcome outcome = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
    outcome.idpRegistration = IdPRegistrationPayload{"id-token", "nonce-1", "code-not-sent"};
    Testing::LogCapture log;
    const auto reauth = Async::blockOn([&] { return rig.service->reauthenticateWithIdP(outcome); });
    EXPECT_EQ(reauth.proof, (ReauthProof{signedIn.accountId, ReauthProof::Method::activeSession}));
    EXPECT_FALSE(reauth.reauthToken.empty());
    const auto body = lastBody(rig.gateway, "/v1/auth/idp");
    EXPECT_EQ(body, (nlohmann::json{{"provider", "google"},
                                    {"idToken", "id-token"},
                                    {"rawNonce", "nonce-1"},
                                    {"mode", "reauth"}}));
    EXPECT_NE(log.text().find("server idp reauth complete"), std::string::npos);
}

TEST(AuthServiceServerReauth, AnEmptyReplyLogsTwoLinesAndTheProofNamesTheStartingAccount) {
    SignedIn signedIn(30);
    auto& rig = signedIn.rig;
    {
        Testing::LogCapture log;
        rig.gateway.script("POST", "/v1/auth/reauth", {200, {}, ""});
        EXPECT_EQ(
            tembraErrorOf([&] { Async::blockOn([&] { return rig.service->serverReauth("pw"); }); }),
            authError(Auth::serviceUnavailable));
        const std::string text = log.text();
        EXPECT_NE(text.find("gateway response decode failed path=/v1/auth/reauth"),
                  std::string::npos);
        EXPECT_NE(text.find("[auth] server password reauth failed code=unrecognized"),
                  std::string::npos);
    }

    // The access token runs short again: the next call waits on its refresh while the user signs
    // out, and the proof still names the account the call started with.
    rig.gateway.setAccessTokenLifetime(30);
    const auto startedFor = signedIn.accountId;
    Async::blockOn([&] { return rig.sessions->forceRefresh(startedFor); });
    rig.http->close();
    const int heldBefore = rig.http->held();
    rig.gateway.script("POST", "/v1/auth/reauth", {200, {}, R"({"reauthToken":"r-1"})"});
    auto call =
        Async::spawn(Async::ThreadPool::shared(), [&] { return rig.service->serverReauth("pw"); });
    waitUntil([&] { return rig.http->held() == heldBefore + 1; });
    Async::blockOn([&] { return rig.service->signOut(); });
    rig.http->open();
    const auto reauth = call.get();
    EXPECT_EQ(reauth, (AuthService::ServerReauth{
                          ReauthProof{startedFor, ReauthProof::Method::password}, "r-1"}));
    EXPECT_EQ(nlohmann::json::parse(requestsTo(rig.gateway, "/v1/auth/reauth").back().body),
              (nlohmann::json{{"password", "pw"}}));
}

TEST(AuthServicePasswordChange, AGatewayAccountChangesOnTheServerAndALocalOneOnTheDevice) {
    SignedIn signedIn;
    auto& rig = signedIn.rig;
    rig.gateway.script("POST", "/v1/account/password-change",
                       {200,
                        {},
                        nlohmann::json{{"account", nlohmann::json::parse(Testing::idpEnvelope(
                                                       signedIn.accountId, false))["account"]}}
                            .dump()});
    Async::blockOn(
        [&] { return rig.service->changePassword("someone@example.com", "old-pass", "new-pass"); });
    const auto body = lastBody(rig.gateway, "/v1/account/password-change");
    EXPECT_EQ(body["currentPassword"], "old-pass");
    EXPECT_EQ(body["newPassword"], "new-pass");

    auto scriptedLocal = rig.makeService(/*withGateway=*/false);
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn([&] {
                      return scriptedLocal->changePassword("ada@example.com", "old-pass",
                                                           "new-pass");
                  });
              }),
              authError(Auth::providerUnavailable));

    auto local = std::make_shared<LocalAuthProvider>(
        rig.knownAccounts,
        std::make_shared<LocalCredentialRepository>(rig.global, rig.globalIdentity, rig.policy,
                                                    false, RepositoryTelemetry{}),
        rig.identities);
    Async::blockOn([&] {
        return local->authenticate({AuthMethod::LocalSignUp{"Ada", "ada@example.com", "old-pass"}});
    });
    auto offline = rig.makeService(/*withGateway=*/false, local);
    const auto requestsBefore = rig.gateway.requests().size();
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn([&] {
                      return offline->changePassword("ada@example.com", "wrong-pass", "new-pass");
                  });
              }),
              authError(Auth::invalidCredentials));
    Async::blockOn(
        [&] { return offline->changePassword("ada@example.com", "old-pass", "new-pass"); });
    Async::blockOn([&] {
        return local->authenticate({AuthMethod::LocalSignIn{"ada@example.com", "new-pass"}});
    });
    EXPECT_EQ(rig.gateway.requests().size(), requestsBefore);
}

TEST(AuthServicePasswordChange, AnUnreadableRefreshTokenIsSentAsTheEmptyText) {
    SignedIn signedIn;
    auto& rig = signedIn.rig;
    rig.gateway.script("POST", "/v1/account/password-change",
                       {200,
                        {},
                        nlohmann::json{{"account", nlohmann::json::parse(Testing::idpEnvelope(
                                                       signedIn.accountId, false))["account"]}}
                            .dump()});
    // The token step reads the three items; the fourth call is the change's own read.
    rig.failing->failCall(rig.failing->calls() + 4);
    const auto before = rig.failing->storage();
    Testing::LogCapture log;
    Async::blockOn([&] { return rig.service->changeServerPassword("old-pass", "new-pass"); });
    const auto body = lastBody(rig.gateway, "/v1/account/password-change");
    EXPECT_EQ(body, (nlohmann::json{{"currentPassword", "old-pass"},
                                    {"newPassword", "new-pass"},
                                    {"refreshToken", ""}}));
    EXPECT_EQ(rig.failing->storage(), before) << "the stored session is left as it was";
    EXPECT_NE(log.text().find("server password change complete"), std::string::npos);

    Testing::LogCapture failed;
    rig.gateway.script("POST", "/v1/account/password-change", {200, {}, "{}"});
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn(
                      [&] { return rig.service->changeServerPassword("old-pass", "newer-pass"); });
              }),
              authError(Auth::serviceUnavailable));
    EXPECT_NE(failed.text().find("[auth] server password change failed code=unrecognized"),
              std::string::npos);
}

}  // namespace auth_account_operations_test
}  // namespace TembraCore
