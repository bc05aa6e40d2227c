#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Gateway/GatewayAuthContext.h"
#include "TembraCore/Gateway/GatewaySessionCoordinator.h"
#include "TembraCore/tests/Support/FailingKeychain.h"
#include "TembraCore/tests/Support/FakeGateway.h"
#include "TembraCore/tests/Support/GatedHTTPClient.h"
#include "TembraCore/tests/Support/GatewayExchanges.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace gateway_session_test {

using Slot = KeychainKey::GatewayTokenSlot;
using Testing::gateway_exchanges::expectLogHoldsNone;

GatewayInstant at(double seconds) {
    return GatewayInstant(std::chrono::duration<double>(seconds));
}

std::string item(const std::string& account, Slot slot) {
    return KeychainKey::gatewayToken(account, slot).itemName();
}

// Waits (up to a minute, for loaded machines) for a condition another thread brings about.
template <class Condition>
void waitUntil(Condition condition) {
    for (int i = 0; i < 12000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(condition());
}

struct Rig {
    Rig()
        : http(std::make_shared<Testing::GatedHTTPClient>(
              std::make_shared<Testing::HttplibTestClient>(), "/v1/auth/refresh")),
          client(std::make_shared<GatewayClient>(GatewayConfig{gateway.endpoint() + "/"}, http)),
          keychain(std::make_shared<Testing::FailingKeychain>()),
          store(keychain),
          coordinator(GatewaySessionCoordinator::make(
              client, store, [this] { return at(clockSeconds.load()); })) {}

    // A session of a gateway account whose access token expires `left` seconds from now.
    GatewaySession signIn(const std::string& accountId, double left) {
        const auto pair = gateway.issueTokens(accountId);
        GatewaySession session{pair.accessToken, pair.refreshToken, at(clockSeconds + left)};
        store.save(session, accountId);
        secrets.push_back(pair.accessToken);
        secrets.push_back(pair.refreshToken);
        return session;
    }

    std::string validAccessToken(const std::string& accountId) {
        auto token = Async::blockOn([&] { return coordinator->validAccessToken(accountId); });
        secrets.push_back(token);
        return token;
    }

    std::size_t refreshRequests() {
        std::size_t count = 0;
        for (const auto& request : gateway.requests())
            count += request.target == "/v1/auth/refresh" ? 1 : 0;
        return count;
    }
    std::size_t inFlight() {
        return Async::blockOn([&] { return coordinator->inFlightCount(); });
    }

    Testing::LogCapture log;
    Testing::FakeGateway gateway;
    std::atomic<double> clockSeconds{1'700'000'000.0};
    // Holds every refresh exchange while closed, so callers can pile up behind one.
    std::shared_ptr<Testing::GatedHTTPClient> http;
    std::shared_ptr<GatewayClient> client;
    std::shared_ptr<Testing::FailingKeychain> keychain;
    GatewaySessionStore store;
    std::shared_ptr<GatewaySessionCoordinator> coordinator;
    std::vector<std::string> secrets;
};

template <class Call>
TembraError tembraErrorOf(Call call) {
    try {
        call();
    } catch (const TembraError& error) {
        return error;
    }
    ADD_FAILURE() << "no TembraError";
    return TembraError(TembraError::Auth::validationFailed);
}

TEST(GatewaySessionStore, WritesTheExpiryAsShortestDecimalTextThatReadsBackEqual) {
    const std::pair<double, std::string> cases[] = {
        {1700000000.0, "1700000000.0"},
        {1700000000.25, "1700000000.25"},
        {0.0, "0.0"},
        {-1.5, "-1.5"},
        {1700000000.1, "1700000000.1"},
        {1e21, "1000000000000000000000.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gatewayExpiryText(at(c.first)), c.second);
        EXPECT_EQ(parseGatewayExpiryText(c.second), at(c.first)) << c.second;
    }
    auto keychain = std::make_shared<InMemoryKeychainManager>();
    GatewaySessionStore store(keychain);
    const GatewaySession session{"acc-tok", "ref-tok", at(1700003600.0)};
    store.save(session, "A");
    EXPECT_EQ(keychain->storage(),
              (std::map<std::string, std::string>{{item("A", Slot::access), "acc-tok"},
                                                  {item("A", Slot::refresh), "ref-tok"},
                                                  {item("A", Slot::expiresAt), "1700003600.0"}}));
    EXPECT_EQ(store.load("A"), session);
    EXPECT_EQ(store.load("B"), std::nullopt);
    store.clear("A");
    EXPECT_TRUE(keychain->storage().empty());
}

TEST(GatewaySessionStore, LoadsOnlyWithARefreshTokenAndReadsAnUnusableExpiryAsLongPast) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> items;
        std::optional<GatewaySession> loaded;  // an expiry of nullopt: before 1970
    };
    const auto with = [](std::optional<std::string> refresh, std::optional<std::string> access,
                         std::optional<std::string> expiry) {
        std::map<std::string, std::string> items;
        if (refresh)
            items[item("A", Slot::refresh)] = *refresh;
        if (access)
            items[item("A", Slot::access)] = *access;
        if (expiry)
            items[item("A", Slot::expiresAt)] = *expiry;
        return items;
    };
    const GatewayInstant longPast = at(-1);
    const Case cases[] = {
        {"nothing", with(std::nullopt, "a", "5.0"), std::nullopt},
        {"empty refresh token", with("", "a", "5.0"), std::nullopt},
        {"no access token", with("r", std::nullopt, "5.0"), GatewaySession{"", "r", at(5)}},
        {"exponent form", with("r", "a", "5e2"), GatewaySession{"a", "r", at(500)}},
        {"no expiry", with("r", "a", std::nullopt), GatewaySession{"a", "r", longPast}},
        {"leading blank", with("r", "a", " 5.0"), GatewaySession{"a", "r", longPast}},
        {"trailing text", with("r", "a", "5.0s"), GatewaySession{"a", "r", longPast}},
        {"decimal comma", with("r", "a", "5,0"), GatewaySession{"a", "r", longPast}},
        {"infinity", with("r", "a", "inf"), GatewaySession{"a", "r", longPast}},
        {"not a number", with("r", "a", "nan"), GatewaySession{"a", "r", longPast}},
        {"empty", with("r", "a", ""), GatewaySession{"a", "r", longPast}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatewaySessionStore store(std::make_shared<InMemoryKeychainManager>(c.items));
        const auto loaded = store.load("A");
        ASSERT_EQ(loaded.has_value(), c.loaded.has_value());
        if (!loaded)
            continue;
        EXPECT_EQ(loaded->accessToken, c.loaded->accessToken);
        EXPECT_EQ(loaded->refreshToken, c.loaded->refreshToken);
        if (c.loaded->accessExpiresAt == longPast)
            EXPECT_LT(loaded->accessExpiresAt, at(0));
        else
            EXPECT_EQ(loaded->accessExpiresAt, c.loaded->accessExpiresAt);
    }
}

TEST(GatewaySessionStore, AFailingWriteOrDeleteStopsThereAndKeepsWhatWentBefore) {
    auto keychain = std::make_shared<Testing::FailingKeychain>();
    GatewaySessionStore store(keychain);
    keychain->failCall(2);  // the access slot
    EXPECT_THROW(store.save(GatewaySession{"a", "r", at(1)}, "A"), TembraError);
    EXPECT_EQ(keychain->storage(),
              (std::map<std::string, std::string>{{item("A", Slot::refresh), "r"}}));

    store.save(GatewaySession{"a", "r", at(1)}, "A");
    keychain->failCall(keychain->calls() + 2);  // the refresh slot, deleted second
    EXPECT_THROW(store.clear("A"), TembraError);
    EXPECT_EQ(keychain->storage(),
              (std::map<std::string, std::string>{{item("A", Slot::refresh), "r"},
                                                  {item("A", Slot::expiresAt), "1.0"}}));
}

TEST(GatewaySessionCoordinator, HandsOutTheStoredTokenOnlyWithMoreThanAMinuteLeft) {
    enum class Access { stored, empty, missing };
    struct Case {
        const char* name;
        double left;
        std::optional<std::string> expiryText;  // replaces the stored expiry; "" deletes it
        Access access;
        bool refreshes;
    };
    const Case cases[] = {
        {"61 s left", 61, std::nullopt, Access::stored, false},
        {"60 s left", 60, std::nullopt, Access::stored, true},
        {"expired", -5, std::nullopt, Access::stored, true},
        {"no expiry item", 3600, "", Access::stored, true},
        {"unparseable expiry", 3600, "soon", Access::stored, true},
        // Handed out, either would go to the gateway as "Bearer " with nothing after it.
        {"empty access token", 3600, std::nullopt, Access::empty, true},
        {"no access item", 3600, std::nullopt, Access::missing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const GatewaySession stored = rig.signIn("acct-1", c.left);
        if (c.expiryText) {
            if (c.expiryText->empty())
                rig.keychain->delete_(item("acct-1", Slot::expiresAt));
            else
                rig.keychain->set(*c.expiryText, item("acct-1", Slot::expiresAt));
        }
        if (c.access == Access::empty)
            rig.keychain->set("", item("acct-1", Slot::access));
        if (c.access == Access::missing)
            rig.keychain->delete_(item("acct-1", Slot::access));
        const std::string token = rig.validAccessToken("acct-1");
        EXPECT_EQ(rig.refreshRequests(), c.refreshes ? 1u : 0u);
        if (!c.refreshes) {
            EXPECT_EQ(token, stored.accessToken);
            continue;
        }
        EXPECT_NE(token, stored.accessToken);
        EXPECT_FALSE(token.empty());
        const auto now = rig.store.load("acct-1");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->accessToken, token);
        EXPECT_EQ(now->accessExpiresAt, at(rig.clockSeconds + 3600));
        EXPECT_FALSE(rig.gateway.isRefreshTokenLive(stored.refreshToken));
        EXPECT_TRUE(rig.gateway.isRefreshTokenLive(now->refreshToken));
        rig.secrets.push_back(now->refreshToken);
        const std::string log = rig.log.text();
        EXPECT_NE(log.find("gateway session refreshed"), std::string::npos);
        expectLogHoldsNone(log, rig.secrets);
    }
}

TEST(GatewaySessionCoordinator, WithoutASessionItIsRevokedAndSendsNothing) {
    Rig rig;
    rig.keychain->set("", item("empty", Slot::refresh));
    rig.keychain->set("a", item("empty", Slot::access));
    for (const std::string account : {"nobody", "empty"}) {
        EXPECT_FALSE(rig.coordinator->hasSession(account));
        EXPECT_EQ(tembraErrorOf([&] { rig.validAccessToken(account); }),
                  TembraError(TembraError::Auth::sessionRevoked));
        EXPECT_EQ(tembraErrorOf([&] {
                      Async::blockOn([&] { return rig.coordinator->forceRefresh(account); });
                  }),
                  TembraError(TembraError::Auth::sessionRevoked));
    }
    EXPECT_TRUE(rig.gateway.requests().empty());
    rig.signIn("acct-1", 3600);
    EXPECT_TRUE(rig.coordinator->hasSession("acct-1"));
    rig.keychain->failCall(rig.keychain->calls() + 1);
    EXPECT_FALSE(rig.coordinator->hasSession("acct-1"));
}

TEST(GatewaySessionCoordinator, ForceRefreshRotatesAFreshPairToo) {
    Rig rig;
    const GatewaySession stored = rig.signIn("acct-1", 3600);
    const GatewaySession refreshed =
        Async::blockOn([&] { return rig.coordinator->forceRefresh("acct-1"); });
    EXPECT_EQ(rig.refreshRequests(), 1u);
    EXPECT_NE(refreshed.refreshToken, stored.refreshToken);
    EXPECT_EQ(rig.store.load("acct-1"), refreshed);
}

TEST(GatewaySessionCoordinator, ConcurrentCallersOfOneAccountShareOneRefresh) {
    Rig rig;
    rig.signIn("acct-1", -1);
    rig.signIn("acct-2", -1);
    rig.http->close();
    const std::int64_t before = rig.keychain->calls();
    std::vector<Async::TaskHandle<std::string>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(Async::spawn(Async::ThreadPool::shared(), [&rig] {
            return rig.coordinator->validAccessToken("acct-1");
        }));
    callers.push_back(Async::spawn(Async::ThreadPool::shared(),
                                   [&rig] { return rig.coordinator->validAccessToken("acct-2"); }));
    // Every caller has read the stored session (three items each), and both exchanges are held.
    waitUntil([&] { return rig.keychain->calls() - before >= 33 && rig.http->held() == 2; });
    EXPECT_EQ(rig.inFlight(), 2u);
    rig.http->open();

    std::vector<std::string> tokens;
    for (auto& caller : callers)
        tokens.push_back(caller.get());
    EXPECT_EQ(rig.refreshRequests(), 2u);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(tokens[i], tokens[0]);
    EXPECT_NE(tokens[10], tokens[0]);
    EXPECT_EQ(rig.store.load("acct-1")->accessToken, tokens[0]);
    EXPECT_EQ(rig.store.load("acct-2")->accessToken, tokens[10]);
    EXPECT_EQ(rig.inFlight(), 0u);
}

TEST(GatewaySessionCoordinator, ARejectedRefreshIsRevokedLoggedAndLeavesTheStoreAlone) {
    Rig rig;
    const GatewaySession stored = rig.signIn("acct-1", -1);
    const auto before = rig.keychain->storage();
    rig.gateway.script("POST", "/v1/auth/refresh",
                       {401, {}, Testing::gatewayErrorBody("invalid_session")});
    EXPECT_EQ(tembraErrorOf([&] { rig.validAccessToken("acct-1"); }),
              TembraError(TembraError::Auth::sessionRevoked));
    EXPECT_EQ(rig.keychain->storage(), before);
    EXPECT_EQ(rig.inFlight(), 0u);
    const std::string log = rig.log.text();
    EXPECT_NE(log.find("[warn] [auth] gateway session refresh failed code=invalid_session"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("gateway session refreshed"), std::string::npos);

    // The next call starts afresh, and this time the gateway takes the token.
    EXPECT_NE(rig.validAccessToken("acct-1"), stored.accessToken);
    EXPECT_EQ(rig.refreshRequests(), 2u);
    expectLogHoldsNone(rig.log.text(), rig.secrets);
}

// A pair whose access token is empty is stored (its refresh token may be the only live one) but
// never handed out: the next call refreshes again.
TEST(GatewaySessionCoordinator, AnEmptyRefreshedAccessTokenIsNeverHandedOut) {
    Rig rig;
    rig.signIn("acct-1", -1);
    rig.gateway.script(
        "POST", "/v1/auth/refresh",
        {200, {}, R"({"tokens":{"accessToken":"","refreshToken":"rotated","expiresIn":3600}})"});
    EXPECT_EQ(tembraErrorOf([&] { rig.validAccessToken("acct-1"); }),
              TembraError(TembraError::Auth::serviceUnavailable));
    const auto stored = rig.store.load("acct-1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->refreshToken, "rotated");
    EXPECT_EQ(stored->accessToken, "");
    EXPECT_EQ(rig.inFlight(), 0u);
}

TEST(GatewaySessionCoordinator, ATransportFailureIsPassedOnWithoutALineOfItsOwn) {
    Rig rig;
    rig.signIn("acct-1", -1);
    const auto before = rig.keychain->storage();
    rig.gateway.stop();
    EXPECT_EQ(tembraErrorOf([&] { rig.validAccessToken("acct-1"); }),
              TembraError(TembraError::Auth::networkFailed));
    EXPECT_EQ(rig.keychain->storage(), before);
    EXPECT_EQ(rig.log.text().find("gateway session refresh failed"), std::string::npos);
}

TEST(GatewaySessionCoordinator, AFailingAccessWriteKeepsTheRotatedRefreshToken) {
    Rig rig;
    const GatewaySession stored = rig.signIn("acct-1", -1);
    // Three reads to load, then the refresh slot, then the access slot.
    rig.keychain->failCall(rig.keychain->calls() + 5);
    EXPECT_EQ(tembraErrorOf([&] { rig.validAccessToken("acct-1"); }),
              TembraError(TembraError::Permission::keychainAccessDenied));
    const auto now = rig.keychain->storage();
    const std::string rotated = now.at(item("acct-1", Slot::refresh));
    EXPECT_NE(rotated, stored.refreshToken);
    EXPECT_TRUE(rig.gateway.isRefreshTokenLive(rotated));
    EXPECT_EQ(now.at(item("acct-1", Slot::access)), stored.accessToken);
    EXPECT_EQ(now.at(item("acct-1", Slot::expiresAt)), gatewayExpiryText(stored.accessExpiresAt));
    EXPECT_EQ(rig.inFlight(), 0u);
    EXPECT_EQ(rig.log.text().find("gateway session refreshed"), std::string::npos);
}

TEST(GatewaySessionCoordinator, ACallerThatGivesUpLeavesTheRefreshToFinishAndStore) {
    Rig rig;
    const GatewaySession stored = rig.signIn("acct-1", -1);
    rig.http->close();
    auto caller = Async::spawn(Async::ThreadPool::shared(),
                               [&rig] { return rig.coordinator->validAccessToken("acct-1"); });
    waitUntil([&] { return rig.http->held() == 1; });
    caller.cancel();
    // The caller leaves while the exchange is still held.
    EXPECT_THROW(caller.get(), Async::CancellationError);
    EXPECT_EQ(rig.inFlight(), 1u);
    EXPECT_EQ(rig.store.load("acct-1"), stored);

    rig.http->open();
    waitUntil([&] { return rig.inFlight() == 0; });
    const auto now = rig.store.load("acct-1");
    ASSERT_TRUE(now);
    EXPECT_NE(now->refreshToken, stored.refreshToken);
    EXPECT_TRUE(rig.gateway.isRefreshTokenLive(now->refreshToken));
    EXPECT_FALSE(rig.gateway.isRefreshTokenLive(stored.refreshToken));
    // The stored pair is the live one: the next call needs no exchange.
    EXPECT_EQ(rig.validAccessToken("acct-1"), now->accessToken);
    EXPECT_EQ(rig.refreshRequests(), 1u);
}

TEST(GatewayTokenPair, BecomesASessionExpiringItsLifetimeAfterIssue) {
    const std::pair<std::int64_t, double> cases[] = {{3600, 1003600}, {0, 1000000}, {-5, 999995}};
    for (const auto& c : cases)
        EXPECT_EQ((GatewayTokenPair{"a", "r", c.first}.session(at(1000000))),
                  (GatewaySession{"a", "r", at(c.second)}));
}

TEST(GatewayAuthContext, CopiesShareTheServices) {
    Rig rig;
    const GatewayAuthContext context{rig.client,
                                     rig.store,
                                     rig.coordinator,
                                     [] {
                                         return GatewayRegionSignal{"DE", "Europe/Berlin"};
                                     },
                                     BuildChannel::directDownload,
                                     std::nullopt};
    const GatewayAuthContext copy = context;
    EXPECT_EQ(copy.sessions, rig.coordinator);
    EXPECT_EQ(copy.store.keychain(), rig.store.keychain());
    EXPECT_EQ(copy.regionSignal().localeRegion, "DE");
}

}  // namespace gateway_session_test
}  // namespace TembraCore
