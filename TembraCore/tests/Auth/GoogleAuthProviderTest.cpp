#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "TembraCore/Auth/GoogleAuthProvider.h"
#include "TembraCore/Gateway/GatewaySession.h"
#include "TembraCore/Networking/URL.h"
#include "TembraCore/tests/Auth/IdentityTokenTestSupport.h"
#include "TembraCore/tests/Support/FailingKeychain.h"
#include "TembraCore/tests/Support/FakeIdentityProvider.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace google_auth_provider_test {

using identity_token_test_support::errorOf;
using nlohmann::json;
using Slot = KeychainKey::GoogleTokenSlot;

const std::string emailURI = "https://www.googleapis.com/auth/userinfo.email";
const std::string profileURI = "https://www.googleapis.com/auth/userinfo.profile";
const std::string readonlyURI = "https://www.googleapis.com/auth/calendar.readonly";
const std::string eventsURI = "https://www.googleapis.com/auth/calendar.events";
const std::string redirectURI = "http://127.0.0.1:53682/callback";

TembraError authError(TembraError::Auth::Plain plain) {
    return TembraError(plain);
}

// A browser that follows the authorization to its 302 and hands back where it pointed, as the
// loopback receiver would; `alter` lets a test tamper with the redirect.
class FollowingBrowser final : public SystemBrowserLaunching {
  public:
    Async::Task<std::string> launch(BuildURL buildURL) override {
        const std::string url = buildURL(redirectURI);
        std::function<std::string(std::string)> change;
        {
            std::lock_guard guard(mutex_);
            opened_.push_back(url);
            change = alter;
        }
        std::string callback = Testing::followAuthorization(url);
        co_return change ? change(callback) : callback;
    }
    std::vector<std::string> opened() const {
        std::lock_guard guard(mutex_);
        return opened_;
    }
    std::function<std::string(std::string)> alter;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

struct Rig {
    explicit Rig(GoogleAuthProvider::Purpose purpose = GoogleAuthProvider::Purpose::signIn,
                 std::optional<std::string> secret = std::nullopt)
        : provider(
              GoogleAuthProvider::Config{
                  idp.clientID(),
                  std::move(secret),
                  idp.authorizationEndpoint(),
                  idp.tokenEndpoint(),
                  {idp.jwksURL(), {Testing::FakeIdentityProvider::issuer}, idp.clientID()}},
              purpose, browser, std::make_shared<Testing::HttplibTestClient>(), verifier,
              [this] {
                  ++returningAsked;
                  return reader.hasReturningAccount();
              },
              [this](const std::string& sub) { return reader.storedRefreshToken(sub); },
              [] { return GoogleAuthProvider::randomURLSafeString(64); },
              [] { return GoogleAuthProvider::randomURLSafeString(32); },
              [this] { return clock.now(); }) {}

    AuthOutcome signIn() {
        return Async::blockOn(
            [&] { return provider.authenticate(AuthMethod{AuthMethod::Google{}}); });
    }
    std::optional<TembraError> failure() {
        return errorOf([&] { signIn(); });
    }
    std::map<std::string, std::string> query(std::size_t launch) const {
        std::map<std::string, std::string> items;
        for (const auto& item : URL::parse(browser->opened().at(launch))->queryItems())
            items[item.name] = item.value.value_or("");
        return items;
    }

    Testing::LogCapture log;
    Testing::FakeIdentityProvider idp;
    identity_token_test_support::TestClock clock;
    std::shared_ptr<FollowingBrowser> browser = std::make_shared<FollowingBrowser>();
    std::shared_ptr<IDTokenVerifier> verifier = std::make_shared<IDTokenVerifier>(
        std::make_shared<Testing::HttplibTestClient>(),
        std::make_shared<identity_token_test_support::ScriptedJWSVerifier>(),
        [this] { return clock.now(); }, 60);
    std::vector<AccountIdentity> identities;
    std::shared_ptr<Testing::FailingKeychain> keychain =
        std::make_shared<Testing::FailingKeychain>();
    GoogleReturningAccountReader reader{[this] { return identities; }, keychain};
    std::atomic<int> returningAsked{0};
    GoogleAuthProvider provider;
};

TEST(GoogleAuthProvider, SignsInWithPKCEAndListsTheFourTokenWritesWithoutLoggingSecrets) {
    Rig rig;
    rig.clock.seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    rig.clock.seconds = std::floor(rig.clock.seconds.load());
    const AuthOutcome outcome = rig.signIn();

    // The authorization address: the ten items in order, spaces as "%20".
    ASSERT_EQ(rig.browser->opened().size(), 1u);
    const URL authorize = *URL::parse(rig.browser->opened()[0]);
    std::vector<std::string> names;
    for (const auto& item : authorize.queryItems())
        names.push_back(item.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope",
                                        "code_challenge", "code_challenge_method", "state",
                                        "prompt", "access_type", "include_granted_scopes"}));
    const auto items = rig.query(0);
    EXPECT_EQ(items.at("client_id"), rig.idp.clientID());
    EXPECT_EQ(items.at("redirect_uri"), redirectURI);
    EXPECT_EQ(items.at("scope"), emailURI + " " + profileURI + " openid");
    EXPECT_EQ(items.at("code_challenge").size(), 43u);
    EXPECT_EQ(items.at("state").size(), 43u);
    EXPECT_EQ(items.at("prompt"), "consent");
    EXPECT_EQ(items.at("access_type"), "offline");
    EXPECT_EQ(items.at("include_granted_scopes"), "true");
    EXPECT_NE(authorize.query()->find("userinfo.email%20https"), std::string::npos);
    EXPECT_EQ(authorize.query()->find('+'), std::string::npos);

    // The exchange: the verifier the fake checked against the challenge, no secret.
    const auto requests = rig.idp.requests();
    const auto exchange = std::find_if(requests.begin(), requests.end(),
                                       [](const auto& r) { return r.target == "/token"; });
    ASSERT_NE(exchange, requests.end());
    EXPECT_EQ(exchange->header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(exchange->body.find("client_secret"), std::string::npos);
    EXPECT_NE(exchange->body.find("grant_type=authorization_code"), std::string::npos);

    const std::string sub = "110169484474386276334";
    EXPECT_EQ(outcome.principal,
              (Principal{sub, "Ada Lovelace", "ada.lovelace@example.com", "owner"}));
    EXPECT_EQ(outcome.provider, AuthProviderKind::google);
    ASSERT_EQ(outcome.keychainWrites.size(), 4u);
    EXPECT_EQ(outcome.keychainWrites[0].key, KeychainKey::googleToken(sub, Slot::access));
    EXPECT_EQ(outcome.keychainWrites[1].key, KeychainKey::googleToken(sub, Slot::refresh));
    EXPECT_EQ(outcome.keychainWrites[2].key, KeychainKey::googleToken(sub, Slot::id));
    EXPECT_EQ(
        outcome.keychainWrites[3],
        (KeychainWrite{
            KeychainKey::googleToken(sub, Slot::expiresAt),
            std::to_string(static_cast<std::int64_t>(rig.clock.seconds.load()) + 3599) + ".0"}));
    const auto handedOut = rig.idp.handedOut();
    EXPECT_NE(std::find(handedOut.begin(), handedOut.end(), outcome.keychainWrites[1].value),
              handedOut.end());
    EXPECT_EQ(outcome.idpRegistration, (IdPRegistrationPayload{outcome.keychainWrites[2].value,
                                                               std::nullopt, std::nullopt}));
    EXPECT_EQ(outcome.sourceRegistration, std::nullopt);
    EXPECT_TRUE(outcome.emailVerified);
    EXPECT_EQ(outcome.grantedScopes, "openid " + emailURI + " " + profileURI);

    const std::string log = rig.log.text();
    const std::vector<std::string> lines = {
        "[info] [auth] oauth stage=start purpose=signIn prompt=consent",
        "[info] [auth] oauth stage=authorize-url purpose=signIn prompt=consent port=53682 "
        "params=10 scopes=3",
        "[info] [auth] oauth stage=callback outcome=code",
        "[info] [auth] google sign-in verified + scopes satisfied"};
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }
    for (const std::string& secret : handedOut)
        EXPECT_EQ(log.find(secret), std::string::npos) << "log holds a code or token";
    for (const std::string& value :
         {items.at("state"), items.at("code_challenge"), rig.idp.clientID(),
          std::string("127.0.0.1"), std::string("ada.lovelace")})
        EXPECT_EQ(log.find(value), std::string::npos) << value;
}

TEST(GoogleAuthProvider, SendsAClientSecretOnlyWhenTheDeploymentHasOne) {
    Rig rig(GoogleAuthProvider::Purpose::signIn, "deployment-secret-7f3a");
    rig.signIn();
    const auto requests = rig.idp.requests();
    const auto exchange = std::find_if(requests.begin(), requests.end(),
                                       [](const auto& r) { return r.target == "/token"; });
    ASSERT_NE(exchange, requests.end());
    EXPECT_NE(exchange->body.find("client_secret=deployment-secret-7f3a"), std::string::npos);
    EXPECT_EQ(rig.browser->opened()[0].find("deployment-secret"), std::string::npos);
    EXPECT_EQ(rig.log.text().find("deployment-secret"), std::string::npos);
}

TEST(GoogleAuthProvider, ReadsCallbacksErrorFirstThenStateThenCode) {
    using Outcome = OAuthCallbackOutcome;
    const std::pair<std::string, Outcome> cases[] = {
        {"http://127.0.0.1:1/callback?error=access_denied&state=wrong", Outcome::accessDenied},
        {"http://127.0.0.1:1/callback?error=access_denied", Outcome::accessDenied},
        {"http://127.0.0.1:1/callback?error=server_error&state=s1", Outcome::providerError},
        {"http://127.0.0.1:1/callback?error=&state=s1&code=c", Outcome::providerError},
        {"http://127.0.0.1:1/callback?error&state=s1&code=c", Outcome::Code{"c"}},
        {"http://127.0.0.1:1/callback", Outcome::stateMismatch},
        {"http://127.0.0.1:1/callback?", Outcome::stateMismatch},
        {"http://127.0.0.1:1/callback?code=c", Outcome::stateMismatch},
        {"http://127.0.0.1:1/callback?state=s2&code=c", Outcome::stateMismatch},
        {"http://127.0.0.1:1/callback?state&code=c", Outcome::stateMismatch},
        {"http://127.0.0.1:1/callback?state=s1", Outcome::missingCode},
        {"http://127.0.0.1:1/callback?state=s1&code=", Outcome::missingCode},
        {"http://127.0.0.1:1/callback?state=s1&code=4%2F0A&code=other", Outcome::Code{"4/0A"}},
        {"not a url", Outcome::missingCode},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(GoogleAuthProvider::parseCallback(url, "s1"), expected) << url;
    EXPECT_EQ(GoogleAuthProvider::requireCode(Outcome::Code{"c"}), "c");
    EXPECT_EQ(errorOf([] { GoogleAuthProvider::requireCode(Outcome::accessDenied); }),
              authError(TembraError::Auth::userCancelled));
    for (const Outcome& outcome : {Outcome(Outcome::providerError), Outcome(Outcome::stateMismatch),
                                   Outcome(Outcome::missingCode)})
        EXPECT_EQ(errorOf([&] { GoogleAuthProvider::requireCode(outcome); }),
                  authError(TembraError::Auth::invalidCallback));
}

TEST(GoogleAuthProvider, EndsARefusedOrTamperedRedirectWithoutAnExchange) {
    {
        Rig rig;
        rig.idp.failNextAuthorization("access_denied");
        // The state is wrong, too.
        rig.browser->alter = [](std::string url) {
            return url.replace(url.find("state=") + 6, 0, "x");
        };
        EXPECT_EQ(rig.failure(), authError(TembraError::Auth::userCancelled));
        EXPECT_NE(rig.log.text().find("oauth stage=callback outcome=accessDenied"),
                  std::string::npos);
    }
    const std::pair<std::function<std::string(std::string)>, std::string> tampered[] = {
        {[](std::string url) { return url.substr(0, url.find('?')); }, "stateMismatch"},
        {[](std::string url) { return url.replace(url.find("state=") + 6, 0, "x"); },
         "stateMismatch"},
        {[](std::string url) {
             const auto code = url.find("code=") + 5;
             return url.substr(0, code) + url.substr(url.find('&', code));
         },
         "missingCode"},
    };
    for (const auto& [alter, label] : tampered) {
        Rig rig;
        rig.browser->alter = alter;
        EXPECT_EQ(rig.failure(), authError(TembraError::Auth::invalidCallback)) << label;
        EXPECT_EQ(rig.idp.tokenRequests("authorization_code"), 0) << label;
        EXPECT_NE(rig.log.text().find("oauth stage=callback outcome=" + label), std::string::npos);
    }
}

TEST(GoogleAuthProvider, TellsTokenEndpointRejectionsFromOutagesAndUnusableAnswers) {
    {
        Rig rig;
        rig.idp.script("/token",
                       {400, {}, R"({"error":"invalid_grant","error_description":"Bad Request"})"});
        EXPECT_EQ(rig.failure(), authError(TembraError::Auth::invalidCallback));
        const std::string log = rig.log.text();
        const std::string line =
            "[error] [auth] google token exchange 400: invalid_grant: Bad Request";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("google token exchange", log.find(line) + line.size()),
                  std::string::npos);
    }
    {
        Rig rig;
        rig.idp.script("/token", {503, {}, R"({"error":"unavailable"})"});
        EXPECT_EQ(rig.failure(), authError(TembraError::Auth::networkFailed));
        EXPECT_EQ(rig.log.text().find("google token exchange"), std::string::npos);
    }
    {
        Rig rig;
        rig.idp.script("/token",
                       {200, {}, R"({"access_token":"a","id_token":"b","expires_in":"3599"})"});
        EXPECT_EQ(rig.failure(), authError(TembraError::Auth::invalidCallback));
    }
    EXPECT_EQ(GoogleAuthProvider::oauthErrorSummary("<html>"), "(unparseable)");
    EXPECT_EQ(GoogleAuthProvider::oauthErrorSummary("{}"), "?");
    EXPECT_EQ(GoogleAuthProvider::oauthErrorSummary(R"({"error_description":"d"})"), "?: d");
    EXPECT_EQ(GoogleAuthProvider::oauthErrorSummary(R"({"error":"e","error_description":""})"),
              "e");
}

TEST(GoogleAuthProvider, AReturningAccountChoosesAnAccountAndUsesItsStoredRefreshToken) {
    Rig rig;
    const std::string sub = "110169484474386276334";
    rig.identities = {AccountIdentity{"google", sub, std::nullopt, true, "acct-1", 0}};
    rig.keychain->set("1//stored-refresh", KeychainKey::googleToken(sub, Slot::refresh));
    rig.idp.setIssuesRefreshToken(false);
    const AuthOutcome outcome = rig.signIn();
    ASSERT_EQ(rig.browser->opened().size(), 1u);
    EXPECT_EQ(rig.query(0).at("prompt"), "select_account");
    EXPECT_EQ(outcome.keychainWrites[1].value, "1//stored-refresh");
}

TEST(GoogleAuthProvider, RetriesOnceWithConsentWhenNoRefreshTokenIsToBeHad) {
    Rig rig;
    // A returning account of another Google user: the chooser is shown, but nothing is stored for
    // the user who signs in.
    rig.identities = {AccountIdentity{"google", "other-sub", std::nullopt, true, "acct-1", 0}};
    rig.keychain->set("1//other", KeychainKey::googleToken("other-sub", Slot::refresh));
    rig.idp.setIssuesRefreshToken(false);
    EXPECT_EQ(rig.failure(), authError(TembraError::Auth::tokenRefreshFailed));
    ASSERT_EQ(rig.browser->opened().size(), 2u);
    EXPECT_EQ(rig.query(0).at("prompt"), "select_account");
    EXPECT_EQ(rig.query(1).at("prompt"), "consent");
    EXPECT_NE(rig.log.text().find(
                  "oauth stage=refresh-token-absent purpose=signIn prompt=select_account"),
              std::string::npos);
}

TEST(GoogleAuthProvider, RequiresTheScopesOfItsPurpose) {
    {
        Rig rig;
        rig.idp.setGrantedScope(std::nullopt);
        EXPECT_EQ(rig.failure(), TembraError(TembraError::Auth::InsufficientScope{
                                     {emailURI, profileURI, "openid"}, {}}));
        EXPECT_NE(rig.log.text().find(
                      "[warn] [auth] google scope rejected; missing scopes present in error (names "
                      "only)"),
                  std::string::npos);
    }
    Rig rig(GoogleAuthProvider::Purpose::calendarConnect);
    rig.identities = {
        AccountIdentity{"google", "110169484474386276334", std::nullopt, true, "a", 0}};
    const std::string granted = readonlyURI + " openid email  profile";
    rig.idp.setGrantedScope(granted);
    const AuthOutcome outcome = rig.signIn();
    EXPECT_EQ(rig.returningAsked.load(), 0);
    EXPECT_EQ(rig.query(0).at("prompt"), "consent");
    EXPECT_EQ(rig.query(0).at("scope"),
              eventsURI + " " + readonlyURI + " " + emailURI + " " + profileURI + " openid");
    EXPECT_EQ(outcome.sourceRegistration,
              (ConnectedSourceRegistration{"110169484474386276334", "ada.lovelace@example.com",
                                           "email " + readonlyURI + " openid profile",
                                           CalendarSourceProvider::google}));
    EXPECT_EQ(outcome.grantedScopes, granted);
    EXPECT_EQ(outcome.idpRegistration, std::nullopt);
    EXPECT_NE(rig.log.text().find("purpose=calendarConnect prompt=consent port=53682 params=10 "
                                  "scopes=5"),
              std::string::npos);
}

TEST(GoogleAuthProvider, AnswersOnlyTheGoogleMethod) {
    Rig rig;
    const AuthMethod other{AuthMethod::LocalSignIn{"a@example.com", "pw"}};
    EXPECT_EQ(errorOf([&] { Async::blockOn([&] { return rig.provider.authenticate(other); }); }),
              authError(TembraError::Auth::providerUnavailable));
    EXPECT_TRUE(rig.browser->opened().empty());
    EXPECT_EQ(rig.returningAsked.load(), 0);
}

TEST(GoogleAuthProvider, FailsWithTheBuildFailureAfterTheBrowserReturns) {
    Testing::FakeIdentityProvider idp;
    auto browser = std::make_shared<FollowingBrowser>();
    browser->alter = [](std::string) {
        return std::string("http://127.0.0.1:1/callback?state=x&code=y");
    };
    GoogleAuthProvider provider(
        GoogleAuthProvider::Config{"client",
                                   std::nullopt,
                                   "not an address",
                                   idp.tokenEndpoint(),
                                   {idp.jwksURL(), {"i"}, "client"}},
        GoogleAuthProvider::Purpose::signIn, browser,
        std::make_shared<Testing::HttplibTestClient>(), nullptr, [] { return false; },
        [](const std::string&) { return std::nullopt; }, [] { return std::string("v"); },
        [] { return std::string("x"); }, [] { return identity_token_test_support::at(0); });
    EXPECT_EQ(
        errorOf([&] {
            Async::blockOn([&] { return provider.authenticate(AuthMethod{AuthMethod::Google{}}); });
        }),
        authError(TembraError::Auth::providerUnavailable));
    ASSERT_EQ(browser->opened().size(), 1u);
    EXPECT_EQ(browser->opened()[0], GoogleAuthProvider::defaultAuthorizationEndpoint);
    EXPECT_TRUE(idp.requests().empty());
}

TEST(GoogleAuthProvider, MakesVerifiersStatesAndChallengesOfTheURLSafeAlphabet) {
    EXPECT_EQ(GoogleAuthProvider::randomURLSafeString(64).size(), 86u);
    EXPECT_EQ(GoogleAuthProvider::randomURLSafeString(32).size(), 43u);
    EXPECT_NE(GoogleAuthProvider::randomURLSafeString(32),
              GoogleAuthProvider::randomURLSafeString(32));
    // RFC 7636, appendix B.
    EXPECT_EQ(GoogleAuthProvider::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(GoogleReturningAccountReader, AnswersFromGoogleIdentitiesWithAStoredRefreshToken) {
    auto keychain = std::make_shared<Testing::FailingKeychain>();
    std::vector<AccountIdentity> identities = {
        AccountIdentity{"apple", "s1", std::nullopt, false, "a", 0},
        AccountIdentity{"google", "s2", std::nullopt, false, "a", 0}};
    GoogleReturningAccountReader reader([&] { return identities; }, keychain);
    keychain->set("1//apple", KeychainKey::googleToken("s1", Slot::refresh));
    EXPECT_FALSE(reader.hasReturningAccount());
    keychain->set("1//google", KeychainKey::googleToken("s2", Slot::refresh));
    EXPECT_TRUE(reader.hasReturningAccount());
    EXPECT_EQ(reader.storedRefreshToken("s2"), "1//google");

    keychain->failCall(keychain->calls() + 1);
    EXPECT_EQ(reader.storedRefreshToken("s2"), std::nullopt);
    GoogleReturningAccountReader failing(
        []() -> std::vector<AccountIdentity> { throw std::runtime_error("database closed"); },
        keychain);
    EXPECT_FALSE(failing.hasReturningAccount());
    EXPECT_FALSE(GoogleReturningAccountReader::empty().hasReturningAccount());
}

}  // namespace google_auth_provider_test
}  // namespace TembraCore
