#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Auth/AuthDeployment.h"
#include "TembraApp/Auth/OpenSSLJWSVerifier.h"
#include "TembraApp/Auth/WebAuthSystemBrowserLauncher.h"
#include "TembraApp/Networking/CurlHTTPClient.h"
#include "TembraCore/Auth/GoogleAuthProvider.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Networking/URL.h"
#include "TembraCore/tests/Support/FakeIdentityProvider.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp {
namespace google_sign_in_flow_test {

using TembraCore::AuthMethod;
using TembraCore::AuthOutcome;
using TembraCore::GoogleAuthProvider;
using TembraCore::KeychainKey;
using TembraCore::TembraError;
using Slot = KeychainKey::GoogleTokenSlot;

std::optional<TembraError> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TembraError& error) {
        return error;
    }
    return std::nullopt;
}

// A browser: follows the authorization's 302 and delivers the redirect to the real receiver.
void browse(const std::string& authorizationURL) {
    const std::string location = TembraCore::Testing::followAuthorization(authorizationURL);
    ASSERT_TRUE(location.starts_with("http://127.0.0.1:")) << "no redirect";
    const auto answer = TembraCore::Testing::fetchPage(location);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find("sign-in complete"), std::string::npos);
}

double systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Rig {
    explicit Rig(WebAuthSystemBrowserLauncher::OpenURL open = browse)
        : launcher(
              std::make_shared<WebAuthSystemBrowserLauncher>(std::move(open), nullptr, clock)) {}

    GoogleAuthProvider provider() {
        const auto http = std::make_shared<CurlHTTPClient>();
        // What a deployment configures, with the fake provider's addresses in place of Google's.
        AuthDeployment deployment = AuthDeployment::fromEnvironment([this](const char* name) {
            return std::string(name) == "GOOGLE_OAUTH_CLIENT_ID" ? idp.clientID().c_str() : nullptr;
        });
        GoogleAuthProvider::Config config = *deployment.googleConfig();
        config.authorizationEndpoint = idp.authorizationEndpoint();
        config.tokenEndpoint = idp.tokenEndpoint();
        config.verifierConfig.jwksURL = idp.jwksURL();
        config.verifierConfig.issuers = {TembraCore::Testing::FakeIdentityProvider::issuer};
        const auto now = [] {
            return TembraCore::IDTokenInstant(std::chrono::duration<double>(systemNow()));
        };
        auto verifier = std::make_shared<TembraCore::IDTokenVerifier>(
            http, std::make_shared<OpenSSLJWSVerifier>(), now, 60);
        return GoogleAuthProvider(
            config, GoogleAuthProvider::Purpose::signIn, launcher, http, verifier,
            [] { return false; }, [](const std::string&) { return std::nullopt; },
            [] { return GoogleAuthProvider::randomURLSafeString(64); },
            [] { return GoogleAuthProvider::randomURLSafeString(32); }, now);
    }

    TembraCore::Testing::LogCapture log;
    TembraCore::Testing::FakeIdentityProvider idp;
    Async::ManualClock clock;
    std::shared_ptr<WebAuthSystemBrowserLauncher> launcher;
};

TEST(GoogleSignInFlow, SignsInThroughTheLoopbackReceiverWithoutLoggingSecrets) {
    Rig rig;
    GoogleAuthProvider provider = rig.provider();
    const AuthOutcome outcome =
        Async::blockOn([&] { return provider.authenticate(AuthMethod{AuthMethod::Google{}}); });

    const std::string sub = "110169484474386276334";
    ASSERT_EQ(outcome.keychainWrites.size(), 4u);
    const Slot order[] = {Slot::access, Slot::refresh, Slot::id, Slot::expiresAt};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(outcome.keychainWrites[i].key, KeychainKey::googleToken(sub, order[i]));
    EXPECT_EQ(outcome.principal.userSub, sub);
    EXPECT_TRUE(outcome.emailVerified);
    EXPECT_EQ(rig.idp.tokenRequests("authorization_code"), 1);

    // The redirect URI the provider sent is the receiver's, and the exchange repeated it.
    const auto requests = rig.idp.requests();
    const auto authorize = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.target.starts_with("/authorize?");
    });
    ASSERT_NE(authorize, requests.end());
    std::smatch port;
    ASSERT_TRUE(
        std::regex_search(authorize->target, port,
                          std::regex("redirect_uri=http://127\\.0\\.0\\.1:([0-9]+)/callback&")));

    const std::string log = rig.log.text();
    const std::vector<std::string> lines = {
        "[info] [auth] oauth stage=start purpose=signIn prompt=consent",
        "[info] [auth] oauth stage=redirect-bound port=" + port[1].str(),
        "[info] [auth] oauth stage=authorize-url purpose=signIn prompt=consent port=" +
            port[1].str() + " params=10 scopes=3",
        "[info] [auth] oauth stage=browser-opened",
        "[info] [auth] oauth stage=callback outcome=code",
        "[info] [auth] google sign-in verified + scopes satisfied"};
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }
    for (const std::string& secret : rig.idp.handedOut())
        EXPECT_EQ(log.find(secret), std::string::npos) << "log holds a code or token";
    for (const std::string& text :
         {rig.idp.clientID(), std::string("http"), std::string("127.0.0.1"), std::string("state="),
          std::string("code_verifier"), std::string("ada.lovelace")})
        EXPECT_EQ(log.find(text), std::string::npos) << text;
}

TEST(GoogleSignInFlow, EndsTheWaitAtTheDeadlineOrOnCancellation) {
    {
        Rig rig([](const std::string&) {});  // the browser never comes back
        GoogleAuthProvider provider = rig.provider();
        auto signingIn = Async::spawn(Async::ThreadPool::shared(), [&] {
            return provider.authenticate(AuthMethod{AuthMethod::Google{}});
        });
        rig.clock.waitForPendingTimers(1);
        rig.clock.advance(WebAuthSystemBrowserLauncher::defaultDeadline);
        EXPECT_EQ(errorOf([&] { signingIn.get(); }), TembraError(TembraError::Auth::userCancelled));
        EXPECT_NE(rig.log.text().find("[warn] [auth] oauth stage=ended reason=deadline"),
                  std::string::npos);
    }
    Rig rig([](const std::string&) {});
    GoogleAuthProvider provider = rig.provider();
    auto signingIn = Async::spawn(Async::ThreadPool::shared(), [&] {
        return provider.authenticate(AuthMethod{AuthMethod::Google{}});
    });
    rig.clock.waitForPendingTimers(1);
    signingIn.cancel();
    EXPECT_EQ(errorOf([&] { signingIn.get(); }), TembraError(TembraError::Auth::userCancelled));
    EXPECT_NE(rig.log.text().find("[info] [auth] oauth stage=ended reason=cancelled"),
              std::string::npos);
    EXPECT_EQ(rig.idp.tokenRequests("authorization_code"), 0);
}

TEST(AuthDeployment, ReadsTheClientAndTheAppleSwitchFromTheEnvironment) {
    const std::map<std::string, std::string> environment = {
        {"GOOGLE_OAUTH_CLIENT_ID", "123-abc.apps.googleusercontent.com"},
        {"GOOGLE_OAUTH_CLIENT_SECRET", "REPLACE_ME"},
        {"APPLE_SIGNIN_ENABLED", "true"}};
    const auto lookup = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    const AuthDeployment deployment = AuthDeployment::fromEnvironment(lookup);
    const auto config = deployment.googleConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->clientID, "123-abc.apps.googleusercontent.com");
    EXPECT_EQ(config->clientSecret, std::nullopt);
    EXPECT_EQ(config->verifierConfig.audience, config->clientID);
    EXPECT_EQ(config->verifierConfig.issuers,
              (std::set<std::string>{"https://accounts.google.com", "accounts.google.com"}));
    EXPECT_TRUE(deployment.appleSignInEnabled);
    EXPECT_NE(makeAppleAuthProvider(deployment, nullptr), nullptr);

    // Nothing configured: no Google provider, and Sign in with Apple stays off.
    const AuthDeployment bare =
        AuthDeployment::fromEnvironment([](const char*) { return nullptr; });
    EXPECT_EQ(bare.googleConfig(), std::nullopt);
    EXPECT_FALSE(bare.appleSignInEnabled);
    EXPECT_EQ(makeAppleAuthProvider(bare, nullptr), nullptr);
    EXPECT_EQ(
        Async::blockOn([] { return LinuxAppleCredentialState().credentialState("000123.a"); }),
        TembraCore::AppleCredentialState::unknown);
}

}  // namespace google_sign_in_flow_test
}  // namespace TembraApp
