#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TembraCore/Auth/AccountLinkService.h"
#include "TembraCore/Auth/LocalAuthProvider.h"
#include "TembraCore/Repositories/LocalCredentialRepository.h"
#include "TembraCore/tests/Auth/AuthServiceRig.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace auth_service_links_test {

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

// The "auth.link" rows of an account's own trail: user subject and detail.
std::vector<std::pair<std::string, std::string>> linkAudit(AuthServiceRig& rig,
                                                           const std::string& accountId) {
    const IdentityContext identity{accountId,  "sub",       "sub",  "google",
                                   "device-1", "install-1", "owner"};
    auto pool = Async::blockOn([&] { return rig.manager->accountPool(identity); });
    return pool->read([](SQLite::Connection& db) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& row : db.fetchAll("SELECT user_sub, detail FROM authorization_audit_log "
                                           "WHERE operation = 'auth.link' AND decision = 'linked' "
                                           "ORDER BY id"))
            rows.emplace_back(row.text("user_sub"), row.text("detail"));
        return rows;
    });
}

void run(const std::function<Async::Task<void>()>& call) {
    Async::blockOn([&] { return call(); });
}

// An account signed in with Apple, no gateway registration: a device-only account.
struct DeviceAccount {
    DeviceAccount() {
        accountId = rig.signIn(outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com"))
                        ->accountId();
    }
    AuthServiceRig rig;
    std::string accountId;
};

TEST(AccountLinkService, RefusesUnprovenLinksBeforeWritingAnything) {
    DeviceAccount device;
    auto& rig = device.rig;
    AuthOutcome google = outcomeFor(AuthProviderKind::google, "g-sub-123456789", "ada@example.com");
    google.keychainWrites = {
        {KeychainKey::googleToken("g-sub-123456789", KeychainKey::GoogleTokenSlot::refresh),
         "refresh-token"}};
    AuthOutcome unverified = google;
    unverified.emailVerified = false;
    struct Case {
        AuthOutcome outcome;
        std::string target;
        std::string proof;
        std::string line;
    };
    const Case cases[] = {
        {unverified, device.accountId, device.accountId,
         "account link refused: incoming identity not email-verified"},
        {google, device.accountId, "another-account",
         "account link refused: re-auth proof does not match the target account"},
        {google, "no-such-account", "no-such-account",
         "account link refused: target account not found"},
    };
    for (const auto& c : cases) {
        Testing::LogCapture log;
        EXPECT_EQ(tembraErrorOf([&] {
                      run([&] { return rig.service->link(c.outcome, c.target, c.proof); });
                  }),
                  authError(Auth::invalidCredentials))
            << c.line;
        EXPECT_NE(log.text().find("[warn] [auth] " + c.line), std::string::npos) << log.text();
    }
    EXPECT_EQ(rig.identities->identity("google", "g-sub-123456789"), std::nullopt);
    EXPECT_EQ(rig.failing->read(
                  KeychainKey::googleToken("g-sub-123456789", KeychainKey::GoogleTokenSlot::refresh)
                      .itemName()),
              std::nullopt)
        << "refused before any keychain write";
    EXPECT_TRUE(linkAudit(rig, device.accountId).empty());
}

TEST(AccountLinkService, LinksStoresAndAuditsInTheAccountsOwnFile) {
    DeviceAccount device;
    auto& rig = device.rig;
    AuthOutcome google = outcomeFor(AuthProviderKind::google, "g-sub-123456789", "");
    const auto item =
        KeychainKey::googleToken("g-sub-123456789", KeychainKey::GoogleTokenSlot::refresh);
    google.keychainWrites = {{item, "refresh-token"}};
    google.emailVerified = true;
    Testing::LogCapture log;
    run([&] { return rig.service->link(google, device.accountId, device.accountId); });
    const auto identity = rig.identities->identity("google", "g-sub-123456789");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->accountId, device.accountId);
    EXPECT_EQ(identity->email, std::nullopt) << "an empty e-mail is stored as NULL";
    EXPECT_TRUE(identity->emailVerified);
    EXPECT_EQ(rig.failing->read(item.itemName()), "refresh-token");
    EXPECT_NE(log.text().find("[info] [auth] account link complete provider=google"),
              std::string::npos);

    // Already this account's: nothing written, still audited and successful.
    run([&] { return rig.service->link(google, device.accountId, device.accountId); });
    AuthOutcome shortSubject = outcomeFor(AuthProviderKind::local, "l-sub", "ada@example.com");
    run([&] { return rig.service->link(shortSubject, device.accountId, device.accountId); });
    using Row = std::pair<std::string, std::string>;
    EXPECT_EQ(linkAudit(rig, device.accountId),
              (std::vector<Row>{{"g-sub-123456789", "google:\u2026456789"},
                                {"g-sub-123456789", "google:\u2026456789"},
                                {"l-sub", "local:\u2026l-sub"}}));
    EXPECT_EQ(rig.identities->identities(device.accountId).size(), 3u);

    // An identity of another account.
    const auto other =
        rig.signIn(outcomeFor(AuthProviderKind::apple, "b-sub", "bob@example.com"))->accountId();
    EXPECT_EQ(tembraErrorOf([&] { run([&] { return rig.service->link(google, other, other); }); }),
              authError(Auth::identityAlreadyLinked));
    EXPECT_EQ(rig.identities->identity("google", "g-sub-123456789")->accountId, device.accountId);
}

TEST(AccountLinkService, TheAuditDetailKeepsTheSubjectsLastSixCharacters) {
    EXPECT_EQ(AccountLinkService::auditDetail(AuthProviderKind::apple, "001234.abcdef"),
              "apple:\u2026abcdef");
    EXPECT_EQ(AccountLinkService::auditDetail(AuthProviderKind::google, "123456"),
              "google:\u2026123456");
    EXPECT_EQ(AccountLinkService::auditDetail(AuthProviderKind::google, ""), "google:\u2026");
    // Characters, not bytes: "é" written as e and a combining accent is one.
    EXPECT_EQ(AccountLinkService::auditDetail(AuthProviderKind::local, "xxe\xCC\x81zzzzz"),
              "local:\u2026e\xCC\x81zzzzz");
}

TEST(AuthServiceLinks, APasswordProofWithoutAGatewayChecksTheLocalPassword) {
    AuthServiceRig rig;
    auto local = std::make_shared<LocalAuthProvider>(
        rig.knownAccounts,
        std::make_shared<LocalCredentialRepository>(rig.global, rig.globalIdentity, rig.policy,
                                                    false, RepositoryTelemetry{}),
        rig.identities);
    rig.service = rig.makeService(/*withGateway=*/false, local);
    const AuthOutcome signedUp = Async::blockOn([&] {
        return local->authenticate(
            {AuthMethod::LocalSignUp{"Ada", "ada@example.com", "pass-word"}});
    });
    const std::string accountId = rig.signIn(signedUp)->accountId();
    const AuthOutcome google = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");

    // A wrong password, and an address that is not one (checked as the empty address).
    const std::pair<std::string, std::string> attempts[] = {{"ada@example.com", "wrong-password"},
                                                            {"ada@example", "pass-word"}};
    for (const auto& attempt : attempts) {
        Testing::LogCapture log;
        EXPECT_EQ(tembraErrorOf([&] {
                      run([&] {
                          return rig.service->linkWithPasswordProof(google, accountId,
                                                                    attempt.first, attempt.second);
                      });
                  }),
                  authError(Auth::invalidCredentials))
            << attempt.first;
        EXPECT_NE(log.text().find("[warn] [auth] local re-auth failed (opaque)"),
                  std::string::npos);
    }
    EXPECT_EQ(rig.identities->identity("google", "g-sub"), std::nullopt);

    run([&] {
        return rig.service->linkWithPasswordProof(google, accountId, "  Ada@Example.COM\n",
                                                  "pass-word");
    });
    EXPECT_EQ(rig.identities->accountId("google", "g-sub"), accountId);
    EXPECT_TRUE(rig.gateway.requests().empty());
}

// A server account with a password, known on this device through an earlier sign-in.
struct ServerAccount {
    ServerAccount() {
        accountId = rig.gateway.addAccount("ada@example.com", "pass-word", "Ada");
        rig.identities->adoptAccount(accountId, "local", "ada-sub", "ada@example.com", true, "Ada");
        rig.gateway.addIdentityToken("apple-token", "apple", "a-sub", "ada@example.com");
        apple = outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com");
        apple.idpRegistration = IdPRegistrationPayload{"apple-token", "nonce", std::nullopt};
    }
    std::optional<TembraError> linkError(const AuthOutcome& outcome, const std::string& password,
                                         const std::string& email = "ada@example.com") {
        return tembraErrorOf([&] {
            run([&] {
                return rig.service->linkWithPasswordProof(outcome, accountId, email, password);
            });
        });
    }
    AuthServiceRig rig;
    std::string accountId;
    AuthOutcome apple;
};

TEST(ServerIdentityLinks, TheInterstitialLinkSignsInLinksOnTheServerThenStoresTheTokens) {
    ServerAccount server;
    auto& rig = server.rig;
    Testing::LogCapture log;
    run([&] {
        return rig.service->linkWithPasswordProof(server.apple, server.accountId,
                                                  "Ada@Example.COM\n", "pass-word");
    });
    const auto signIns = requestsTo(rig.gateway, "/v1/auth/signin");
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(signIns[0].body),
              (nlohmann::json{{"email", "ada@example.com"}, {"password", "pass-word"}}));
    const auto links = requestsTo(rig.gateway, "/v1/account/identities");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(
        nlohmann::json::parse(links[0].body),
        (nlohmann::json{{"provider", "apple"}, {"idToken", "apple-token"}, {"rawNonce", "nonce"}}));

    const auto stored = rig.store.load(server.accountId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(links[0].header("Authorization"), "Bearer " + stored->accessToken)
        << "the proof sign-in's fresh tokens carry the link and are kept";
    EXPECT_TRUE(rig.gateway.isRefreshTokenLive(stored->refreshToken));
    EXPECT_EQ(rig.gateway.account(server.accountId)->identities,
              (std::vector<std::pair<std::string, std::string>>{{"apple", "a-sub"}}));
    EXPECT_EQ(rig.identities->accountId("apple", "a-sub"), server.accountId);
    EXPECT_EQ(log.text().find("pass-word"), std::string::npos) << "no secret is logged";

    // Without registration material there is no server link; the tokens and the local link
    // still come.
    AuthOutcome google = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
    run([&] {
        return rig.service->linkWithPasswordProof(google, server.accountId, "ada@example.com",
                                                  "pass-word");
    });
    EXPECT_EQ(requestsTo(rig.gateway, "/v1/account/identities").size(), 1u);
    EXPECT_EQ(rig.identities->accountId("google", "g-sub"), server.accountId);
}

TEST(ServerIdentityLinks, TheInterstitialLinkRefusesWithoutLinkingOrStoring) {
    ServerAccount server;
    auto& rig = server.rig;
    const std::string otherAccount = rig.gateway.addAccount("bob@example.com", "bobs-pass", "Bob");
    AuthOutcome unverified = server.apple;
    unverified.emailVerified = false;
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::function<std::optional<TembraError>()> call;
        TembraError expected;
        std::string line;  // empty: no line of its own
    };
    const Case cases[] = {
        {"an unverified e-mail is refused before any request", [] {},
         [&] { return server.linkError(unverified, "pass-word"); },
         authError(Auth::invalidCredentials),
         "account link refused: incoming identity not email-verified"},
        {"a wrong password", [] {}, [&] { return server.linkError(server.apple, "wrong-pass"); },
         authError(Auth::invalidCredentials), "interstitial server reauth failed (opaque)"},
        {"rate limited",
         [&] {
             rig.gateway.script("POST", "/v1/auth/signin",
                                {429, {}, Testing::gatewayErrorBody("rate_limited", 30)});
         },
         [&] { return server.linkError(server.apple, "pass-word"); },
         TembraError(Auth(Auth::RateLimited{30})), ""},
        {"another account's credentials", [] {},
         [&] { return server.linkError(server.apple, "bobs-pass", "bob@example.com"); },
         authError(Auth::invalidCredentials),
         "interstitial server reauth resolved a different account — refused"},
        {"the server link is refused",
         [&] {
             rig.gateway.script("POST", "/v1/account/identities",
                                {409, {}, Testing::gatewayErrorBody("identity_in_use")});
         },
         [&] { return server.linkError(server.apple, "pass-word"); },
         authError(Auth::identityAlreadyLinked),
         "interstitial server identity link failed code=identity_in_use"},
    };
    std::size_t linkRequests = 0;
    for (const auto& c : cases) {
        rig.gateway.clearRequests();
        c.arrange();
        Testing::LogCapture log;
        EXPECT_EQ(c.call(), c.expected) << c.name;
        const std::string text = log.text();
        if (!c.line.empty()) {
            EXPECT_NE(text.find("[warn] [auth] " + c.line), std::string::npos) << c.name << text;
        } else {
            EXPECT_EQ(text.find("interstitial"), std::string::npos) << c.name << text;
        }
        if (c.name.starts_with("an unverified")) {
            EXPECT_TRUE(rig.gateway.requests().empty()) << c.name;
        }
        linkRequests += requestsTo(rig.gateway, "/v1/account/identities").size();
    }
    EXPECT_EQ(linkRequests, 1u) << "only the refused link was sent";
    EXPECT_EQ(rig.store.load(server.accountId), std::nullopt) << "no tokens stored";
    EXPECT_EQ(rig.store.load(otherAccount), std::nullopt);
    EXPECT_EQ(rig.identities->identity("apple", "a-sub"), std::nullopt);
    EXPECT_TRUE(rig.gateway.account(server.accountId)->identities.empty());

    rig.gateway.stop();
    EXPECT_EQ(server.linkError(server.apple, "pass-word"), authError(Auth::networkRequired));
}

TEST(ServerIdentityLinks, AnInSessionLinkWithoutAGatewaySessionSkipsTheServer) {
    DeviceAccount device;
    auto& rig = device.rig;
    rig.gateway.addIdentityToken("google-token", "google", "g-sub", "ada@example.com");
    AuthOutcome google = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
    google.idpRegistration = IdPRegistrationPayload{"google-token", std::nullopt, std::nullopt};
    Testing::LogCapture log;
    run([&] { return rig.service->linkInSession(google); });
    EXPECT_NE(log.text().find("[warn] [auth] server identity link skipped — no gateway session "
                              "for the account (pre-pivot)"),
              std::string::npos);
    EXPECT_TRUE(requestsTo(rig.gateway, "/v1/account/identities").empty());
    EXPECT_EQ(rig.identities->accountId("google", "g-sub"), device.accountId);
    EXPECT_TRUE(rig.current()->capabilities().canSyncCalendar);

    // Without registration material: no request and no line.
    Testing::LogCapture quiet;
    run([&] {
        return rig.service->linkInSession(
            outcomeFor(AuthProviderKind::local, "l-sub", "ada@example.com"));
    });
    EXPECT_EQ(quiet.text().find("server identity link"), std::string::npos);
}

TEST(ServerIdentityLinks, AnInSessionLinkSwapsTheSessionAndALockedSessionStaysLocked) {
    AuthServiceRig rig;
    rig.gateway.addIdentityToken("apple-token", "apple", "a-sub", "ada@example.com");
    rig.gateway.addIdentityToken("google-token", "google", "g-sub", "ada@example.com");
    AuthOutcome apple = outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com");
    apple.idpRegistration = IdPRegistrationPayload{"apple-token", std::nullopt, std::nullopt};
    const auto before = rig.signIn(apple);
    before->lockState()->lock();
    EXPECT_FALSE(before->capabilities().canSyncCalendar);

    AuthOutcome google = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
    google.idpRegistration = IdPRegistrationPayload{"google-token", std::nullopt, "code"};
    Testing::LogCapture log;
    run([&] { return rig.service->linkInSession(google); });
    const auto links = requestsTo(rig.gateway, "/v1/account/identities");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(links[0].body)["authorizationCode"], "code");
    EXPECT_EQ(links[0].header("Authorization"),
              "Bearer " + rig.store.load(before->accountId())->accessToken);

    const auto after = rig.current();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->accountId(), before->accountId());
    EXPECT_EQ(after->principal(), before->principal());
    EXPECT_TRUE(after->capabilities().canSyncCalendar);
    EXPECT_EQ(after->lockState(), before->lockState());
    EXPECT_TRUE(after->lockState()->isLocked());
    const std::string text = log.text();
    EXPECT_NE(text.find("server identity link complete provider=google"), std::string::npos);
    EXPECT_NE(text.find("in-session google link complete; capabilities recomputed"),
              std::string::npos);

    // The server refuses a second identity of the same provider; nothing changes locally.
    rig.gateway.addIdentityToken("google-token-2", "google", "g-sub-2", "ada@example.com");
    AuthOutcome second = outcomeFor(AuthProviderKind::google, "g-sub-2", "ada@example.com");
    second.idpRegistration = IdPRegistrationPayload{"google-token-2", std::nullopt, std::nullopt};
    Testing::LogCapture refused;
    EXPECT_EQ(tembraErrorOf([&] { run([&] { return rig.service->linkInSession(second); }); }),
              authError(Auth::providerAlreadyLinked));
    EXPECT_NE(refused.text().find("server identity link failed code=provider_already_linked"),
              std::string::npos);
    EXPECT_EQ(rig.identities->identity("google", "g-sub-2"), std::nullopt);
    EXPECT_EQ(rig.current(), after);

    // An identity of another local account, and an unverified one, never reach the server.
    rig.gateway.clearRequests();
    rig.signIn(outcomeFor(AuthProviderKind::local, "bob-sub", "bob@example.com"));
    rig.signIn(apple);
    EXPECT_EQ(tembraErrorOf([&] {
                  run([&] {
                      return rig.service->linkInSession(
                          outcomeFor(AuthProviderKind::local, "bob-sub", "bob@example.com"));
                  });
              }),
              authError(Auth::identityAlreadyLinked));
    AuthOutcome unverified = second;
    unverified.emailVerified = false;
    EXPECT_EQ(tembraErrorOf([&] { run([&] { return rig.service->linkInSession(unverified); }); }),
              authError(Auth::invalidCredentials));
    EXPECT_TRUE(requestsTo(rig.gateway, "/v1/account/identities").empty());
}

}  // namespace auth_service_links_test
}  // namespace TembraCore
