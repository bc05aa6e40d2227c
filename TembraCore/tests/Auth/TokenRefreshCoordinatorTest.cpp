#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TembraCore/Auth/TokenRefreshCoordinator.h"
#include "TembraCore/tests/Auth/IdentityTokenTestSupport.h"
#include "TembraCore/tests/Support/FakeIdentityProvider.h"
#include "TembraCore/tests/Support/GatedHTTPClient.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace token_refresh_coordinator_test {

using identity_token_test_support::errorOf;
using identity_token_test_support::eventually;
using Slot = KeychainKey::GoogleTokenSlot;

TembraError authError(TembraError::Auth::Plain plain) {
    return TembraError(plain);
}

std::string item(const std::string& sub, Slot slot) {
    return KeychainKey::googleToken(sub, slot).itemName();
}

// An in-memory keychain that remembers the order of its writes.
class RecordingKeychain final : public KeychainManaging {
  public:
    using KeychainManaging::delete_;
    using KeychainManaging::read;
    using KeychainManaging::set;
    void set(const std::string& value, const std::string& account) override {
        std::lock_guard guard(mutex_);
        writes_.push_back(account);
        inner_.set(value, account);
    }
    std::optional<std::string> read(const std::string& account) override {
        std::lock_guard guard(mutex_);
        ++reads_;
        return inner_.read(account);
    }
    void delete_(const std::string& account) override { inner_.delete_(account); }
    std::vector<std::string> takeWrites() {
        std::lock_guard guard(mutex_);
        return std::exchange(writes_, {});
    }
    int reads() {
        std::lock_guard guard(mutex_);
        return reads_;
    }

  private:
    std::mutex mutex_;
    InMemoryKeychainManager inner_;
    std::vector<std::string> writes_;
    int reads_ = 0;
};

struct Rig {
    Rig()
        : coordinator(TokenRefreshCoordinator::make(http, keychain, idp.clientID(), std::nullopt,
                                                    idp.tokenEndpoint(),
                                                    [this] { return clock.now(); })) {}

    // A signed-in user whose access token has `left` seconds to live; returns the refresh token.
    std::string store(const std::string& sub, std::optional<double> left,
                      std::optional<std::string> access = std::string("ya29.stored")) {
        const std::string refresh = idp.issueRefreshToken(sub);
        keychain->set(refresh, item(sub, Slot::refresh));
        keychain->delete_(item(sub, Slot::access));
        keychain->delete_(item(sub, Slot::expiresAt));
        if (access)
            keychain->set(*access, item(sub, Slot::access));
        keychain->set("id.stored", item(sub, Slot::id));
        if (left)
            keychain->set(std::to_string(clock.seconds.load() + *left), item(sub, Slot::expiresAt));
        keychain->takeWrites();
        return refresh;
    }
    std::string accessToken(const std::string& sub) {
        return Async::blockOn([&] { return coordinator->accessToken(sub); });
    }
    std::optional<TembraError> accessFailure(const std::string& sub) {
        return errorOf([&] { accessToken(sub); });
    }
    std::size_t inFlight() {
        return Async::blockOn([&] { return coordinator->inFlightCount(); });
    }
    int refreshRequests() const { return idp.tokenRequests("refresh_token"); }

    Testing::LogCapture log;
    Testing::FakeIdentityProvider idp;
    identity_token_test_support::TestClock clock;
    // Holds every token request while closed, so callers can pile up behind one.
    std::shared_ptr<Testing::GatedHTTPClient> http =
        std::make_shared<Testing::GatedHTTPClient>(std::make_shared<Testing::HttplibTestClient>());
    std::shared_ptr<RecordingKeychain> keychain = std::make_shared<RecordingKeychain>();
    std::shared_ptr<TokenRefreshCoordinator> coordinator;
};

TEST(TokenRefreshCoordinator, HandsOutAStoredTokenOnlyWithMoreThanAMinuteLeft) {
    Rig rig;
    rig.store("u-1", 60.5);
    EXPECT_EQ(rig.accessToken("u-1"), "ya29.stored");
    EXPECT_EQ(rig.refreshRequests(), 0);

    struct Case {
        std::string name;
        std::optional<double> left;
        std::optional<std::string> access;
    };
    const Case refreshed[] = {{"a minute left", 60, "ya29.stored"},
                              {"no expiry", std::nullopt, "ya29.stored"},
                              {"no access token", 3600, std::nullopt},
                              {"an empty access token", 3600, ""}};
    int requests = 0;
    for (const Case& c : refreshed) {
        rig.store("u-2", c.left, c.access);
        const std::string token = rig.accessToken("u-2");
        EXPECT_EQ(rig.refreshRequests(), ++requests) << c.name;
        EXPECT_TRUE(token.starts_with("ya29.") && token != "ya29.stored") << c.name;
        EXPECT_EQ(rig.keychain->read(item("u-2", Slot::access)), token) << c.name;
    }
    rig.store("u-3", std::nullopt);
    rig.keychain->set("soon", item("u-3", Slot::expiresAt));
    EXPECT_NE(rig.accessToken("u-3"), "ya29.stored");
}

TEST(TokenRefreshCoordinator, RefusesAUserWithoutARefreshTokenBeforeAnyRequest) {
    Rig rig;
    EXPECT_EQ(rig.accessFailure("nobody"), authError(TembraError::Auth::tokenRefreshFailed));
    rig.store("u-1", -10);
    rig.keychain->set("", item("u-1", Slot::refresh));
    EXPECT_EQ(rig.accessFailure("u-1"), authError(TembraError::Auth::tokenRefreshFailed));
    EXPECT_EQ(rig.refreshRequests(), 0);
}

TEST(TokenRefreshCoordinator, ConcurrentCallersOfOneUserShareOneRequest) {
    Rig rig;
    rig.store("u-1", -1);
    rig.store("u-2", -1);
    rig.http->close();
    const int before = rig.keychain->reads();
    std::vector<Async::TaskHandle<std::string>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(Async::spawn(Async::ThreadPool::shared(),
                                       [&rig] { return rig.coordinator->accessToken("u-1"); }));
    callers.push_back(Async::spawn(Async::ThreadPool::shared(),
                                   [&rig] { return rig.coordinator->accessToken("u-2"); }));
    // Every caller has read the stored tokens (four items each), and both requests are held.
    ASSERT_TRUE(
        eventually([&] { return rig.keychain->reads() - before >= 44 && rig.http->held() == 2; }));
    EXPECT_EQ(rig.inFlight(), 2u);
    rig.http->open();
    std::vector<std::string> tokens;
    for (auto& caller : callers)
        tokens.push_back(caller.get());
    EXPECT_EQ(rig.refreshRequests(), 2);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(tokens[i], tokens[0]);
    EXPECT_NE(tokens[10], tokens[0]);
    EXPECT_EQ(rig.inFlight(), 0u);
}

TEST(TokenRefreshCoordinator, AFailedRefreshReachesEveryWaiterAndTheNextCallTriesAgain) {
    Rig rig;
    rig.store("u-1", -1);
    rig.idp.script("/token", {400, {}, R"({"error":"invalid_grant"})"});
    rig.http->close();
    std::vector<Async::TaskHandle<std::string>> callers;
    for (int i = 0; i < 3; ++i)
        callers.push_back(Async::spawn(Async::ThreadPool::shared(),
                                       [&rig] { return rig.coordinator->accessToken("u-1"); }));
    ASSERT_TRUE(eventually([&] { return rig.keychain->reads() >= 12 && rig.http->held() == 1; }));
    rig.http->open();
    for (auto& caller : callers)
        EXPECT_EQ(errorOf([&] { caller.get(); }), authError(TembraError::Auth::tokenRefreshFailed));
    EXPECT_EQ(rig.refreshRequests(), 1);
    EXPECT_EQ(rig.inFlight(), 0u);
    EXPECT_TRUE(rig.keychain->takeWrites().empty());
    EXPECT_NE(rig.accessToken("u-1"), "ya29.stored");
    EXPECT_EQ(rig.refreshRequests(), 2);
}

TEST(TokenRefreshCoordinator, SortsFailuresIntoHardAndTransient) {
    struct Case {
        int status;
        std::string body;
        TembraError::Auth::Plain error;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {400, R"({"error":"invalid_grant"})", TembraError::Auth::tokenRefreshFailed,
         "[warn] [auth] token refresh failed: invalid_grant (hard)"},
        {401, R"({"error":"invalid_rapt"})", TembraError::Auth::tokenRefreshFailed,
         "[warn] [auth] token refresh failed: invalid_rapt (hard)"},
        {401, R"({"error":"invalid_client"})", TembraError::Auth::networkFailed,
         "[warn] [auth] token refresh got 401 without a revocation code (transient)"},
        {400, "<html>", TembraError::Auth::networkFailed,
         "[warn] [auth] token refresh got 400 without a revocation code (transient)"},
        {429, R"({"error":"rate_limit"})", TembraError::Auth::networkFailed, std::nullopt},
        {503, "", TembraError::Auth::networkFailed, std::nullopt},
        {200, R"({"access_token":"a","expires_in":"3599"})", TembraError::Auth::tokenRefreshFailed,
         std::nullopt},
        {200, R"(["a"])", TembraError::Auth::tokenRefreshFailed, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.store("u-1", -1);
        rig.idp.script("/token", {c.status, {}, c.body});
        EXPECT_EQ(rig.accessFailure("u-1"), authError(c.error)) << c.status << c.body;
        EXPECT_TRUE(rig.keychain->takeWrites().empty()) << c.status << c.body;
        const std::string log = rig.log.text();
        if (c.line)
            EXPECT_NE(log.find(*c.line), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("token refresh"), std::string::npos) << log;
    }
    Rig closed;
    closed.store("u-1", -1);
    auto unreachable = TokenRefreshCoordinator::make(
        std::make_shared<Testing::HttplibTestClient>(), closed.keychain, "c", std::nullopt,
        "http://127.0.0.1:1/token", [&closed] { return closed.clock.now(); });
    EXPECT_EQ(errorOf([&] { Async::blockOn([&] { return unreachable->accessToken("u-1"); }); }),
              authError(TembraError::Auth::networkFailed));
}

TEST(TokenRefreshCoordinator, RewritesTheFourItemsKeepingWhatTheAnswerLeavesOut) {
    Rig rig;
    rig.clock.seconds = 1'700'000'000;
    const std::string refresh = rig.store("u-1", -1);
    rig.idp.script("/token", {200, {}, R"({"access_token":"ya29.new","expires_in":3599})"});
    EXPECT_EQ(Async::blockOn([&] { return rig.coordinator->refreshedAccessToken("u-1"); }),
              "ya29.new");
    EXPECT_EQ(rig.keychain->takeWrites(),
              (std::vector<std::string>{item("u-1", Slot::refresh), item("u-1", Slot::access),
                                        item("u-1", Slot::id), item("u-1", Slot::expiresAt)}));
    EXPECT_EQ(rig.keychain->read(item("u-1", Slot::refresh)), refresh);
    EXPECT_EQ(rig.keychain->read(item("u-1", Slot::id)), "id.stored");
    EXPECT_EQ(rig.keychain->read(item("u-1", Slot::expiresAt)), "1700003599.0");
    EXPECT_NE(rig.log.text().find("[info] [auth] token refreshed (preemptive=true)"),
              std::string::npos);

    // A rotated refresh token is kept even when the answer carries no usable access token.
    rig.idp.script(
        "/token",
        {200, {}, R"({"access_token":"","refresh_token":"1//rotated","expires_in":3599})"});
    EXPECT_EQ(errorOf([&] {
                  Async::blockOn([&] { return rig.coordinator->refreshedAccessToken("u-1"); });
              }),
              authError(TembraError::Auth::tokenRefreshFailed));
    EXPECT_EQ(rig.keychain->read(item("u-1", Slot::refresh)), "1//rotated");
    // The empty token stored with it is not handed out later either.
    EXPECT_EQ(rig.accessFailure("u-1"), authError(TembraError::Auth::tokenRefreshFailed));
    EXPECT_EQ(rig.idp.tokenRequests("refresh_token"), 3);

    const std::string log = rig.log.text();
    for (const std::string& secret : rig.idp.handedOut())
        EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(log.find("ya29.new"), std::string::npos);
}

TEST(TokenRefreshCoordinator, SendsTheRefreshGrantWithTheDeploymentsClient) {
    Rig rig;
    rig.coordinator = TokenRefreshCoordinator::make(rig.http, rig.keychain, rig.idp.clientID(),
                                                    "deployment-secret", rig.idp.tokenEndpoint(),
                                                    [&rig] { return rig.clock.now(); });
    const std::string refresh = rig.store("u-1", -1);
    rig.accessToken("u-1");
    const auto requests = rig.idp.requests();
    ASSERT_FALSE(requests.empty());
    const std::string body = requests.back().body;
    for (const std::string& field :
         {"client_id=" + percentEncoded(rig.idp.clientID()),
          std::string("grant_type=refresh_token"), "refresh_token=" + percentEncoded(refresh),
          std::string("client_secret=deployment-secret")})
        EXPECT_NE(body.find(field), std::string::npos) << field;
    EXPECT_EQ(rig.log.text().find("deployment-secret"), std::string::npos);
}

}  // namespace token_refresh_coordinator_test
}  // namespace TembraCore
