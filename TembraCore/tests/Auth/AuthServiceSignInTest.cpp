#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "TembraCore/Auth/LocalAuthProvider.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/AuthLogRepositories.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/Repositories/LocalCredentialRepository.h"
#include "TembraCore/tests/Auth/AuthServiceRig.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace auth_service_sign_in_test {

using Slot = KeychainKey::GatewayTokenSlot;
using Testing::AuthServiceRig;
using Testing::outcomeFor;
using Testing::tembraErrorOf;

// The "auth_sessions" rows of an account's own file.
std::vector<SQLite::Row> sessionRows(AuthServiceRig& rig, const std::string& accountId) {
    IdentityContext identity{accountId, "", "", "", "device-1", "install-1", "owner"};
    auto pool = Async::blockOn([&] { return rig.manager->accountPool(identity); });
    return pool->read([](SQLite::Connection& db) {
        return db.fetchAll("SELECT user_sub, provider, event FROM auth_sessions ORDER BY id");
    });
}

nlohmann::json lastBody(const Testing::FakeGateway& gateway, const std::string& path) {
    const auto requests = gateway.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->target == path)
            return nlohmann::json::parse(it->body);
    return nullptr;
}

AuthOutcome googleOutcome(const std::string& sub, const std::string& idToken) {
    AuthOutcome outcome = outcomeFor(AuthProviderKind::google, sub, "ada@example.com", "Ada");
    outcome.keychainWrites = {
        {KeychainKey::googleToken(sub, KeychainKey::GoogleTokenSlot::refresh), "g-refresh"},
        {KeychainKey::googleToken(sub, KeychainKey::GoogleTokenSlot::access), "g-access"},
        {KeychainKey::googleToken(sub, KeychainKey::GoogleTokenSlot::expiresAt), "1700003600.0"},
    };
    outcome.idpRegistration = IdPRegistrationPayload{idToken, std::nullopt, "auth-code"};
    return outcome;
}

TEST(AuthServiceSignIn, LocalResolutionLeavesEveryRecordOnRealFiles) {
    AuthServiceRig rig;
    rig.service = rig.makeService(/*withGateway=*/false);
    Testing::LogCapture log;
    const auto session = rig.signIn(googleOutcome("g-sub", "id-token"));

    // Registration material without a gateway resolves locally and mints the account.
    const auto accountId = rig.identities->accountId("google", "g-sub");
    ASSERT_TRUE(accountId);
    EXPECT_EQ(session->accountId(), *accountId);
    EXPECT_FALSE(session->createdAccount());
    EXPECT_EQ(session->accountPrimaryUserSub(), "g-sub");
    EXPECT_TRUE(session->capabilities().canSyncCalendar);
    EXPECT_EQ(rig.current(), session);
    EXPECT_EQ(rig.failing->storage().size(), 3u);
    EXPECT_TRUE(rig.gateway.requests().empty());

    const auto known = rig.knownAccounts->account("g-sub");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->provider, "google");
    EXPECT_EQ(known->displayName, "Ada");
    EXPECT_EQ(known->lastActiveAt, 1'700'000'000'000);

    EXPECT_TRUE(std::filesystem::exists(rig.accountDirectory(*accountId) / "tembra.sqlite"));
    EXPECT_EQ(rig.accountDirectory(*accountId).filename().string().size(), 16u);
    const auto rows = sessionRows(rig, *accountId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("event"), "signin");
    EXPECT_EQ(rows[0].text("provider"), "google");
    EXPECT_EQ(rig.pref("active_user_sub"), "g-sub");
    EXPECT_EQ(rig.pref("active_auth_provider"), "google");
    EXPECT_NE(log.text().find("[auth] sign-in complete provider=google created=false"),
              std::string::npos);
}

TEST(AuthServiceSignIn, GatewayRegistrationStoresTheServerSessionAndAdoptsTheAccount) {
    AuthServiceRig rig;
    rig.gateway.addIdentityToken("id-token", "google", "g-sub", "ada@example.com");
    Testing::LogCapture log;
    const auto session = rig.signIn(googleOutcome("g-sub", "id-token"));

    const auto server = rig.gateway.accountByEmail("ada@example.com");
    ASSERT_TRUE(server);
    EXPECT_EQ(session->accountId(), server->id);
    EXPECT_TRUE(session->createdAccount()) << "the gateway created the account";
    const auto body = lastBody(rig.gateway, "/v1/auth/idp");
    EXPECT_EQ(body["mode"], "signin");
    EXPECT_EQ(body["provider"], "google");
    EXPECT_EQ(body["idToken"], "id-token");
    EXPECT_EQ(body["authorizationCode"], "auth-code");
    EXPECT_FALSE(body.contains("rawNonce"));
    EXPECT_EQ(body["signupChannel"], "direct");
    EXPECT_EQ(body["regionSignal"]["timezone"], "Europe/Berlin");

    EXPECT_TRUE(rig.gateway.isRefreshTokenLive(*rig.item(server->id, Slot::refresh)));
    EXPECT_TRUE(rig.item(server->id, Slot::access));
    EXPECT_EQ(rig.item(server->id, Slot::expiresAt), "1700003600.0");
    const auto account = rig.identities->account(server->id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->primaryUserSub, "g-sub");
    EXPECT_TRUE(std::filesystem::exists(rig.accountDirectory(server->id) / "tembra.sqlite"));
    EXPECT_EQ(rig.pref("active_user_sub"), "g-sub");
    const auto text = log.text();
    EXPECT_NE(text.find("[auth] idp gateway registration complete created=true"),
              std::string::npos);
    EXPECT_NE(text.find("[auth] sign-in complete provider=google created=true"), std::string::npos);

    // Signing in again finds the same server account, which the gateway did not create now.
    rig.service = rig.makeService();
    const auto again = rig.signIn(googleOutcome("g-sub", "id-token"));
    EXPECT_EQ(again->accountId(), server->id);
    EXPECT_FALSE(again->createdAccount());
}

TEST(AuthServiceSignIn, AFailingThirdKeychainWriteKeepsTheFirstTwoAndNothingElse) {
    AuthServiceRig rig;
    rig.failing->failCall(3);
    const auto error = tembraErrorOf([&] { rig.signIn(googleOutcome("g-sub", "id-token")); });
    EXPECT_EQ(error, TembraError(TembraError::Permission::keychainAccessDenied));
    EXPECT_EQ(rig.failing->storage().size(), 2u);
    EXPECT_FALSE(rig.knownAccounts->account("g-sub"));
    EXPECT_FALSE(rig.identities->accountId("google", "g-sub"));
    EXPECT_FALSE(rig.pref("active_user_sub"));
    EXPECT_EQ(rig.current(), nullptr);
    EXPECT_TRUE(rig.gateway.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(rig.root.path() / "Tembra" / "accounts"));
}

TEST(AuthServiceSignIn, GatewayRefusalsAndOutagesBecomeTheUsersErrors) {
    struct Case {
        std::string name;
        std::optional<int> status;
        std::string body;
        TembraError expected;
    };
    const Case cases[] = {
        {"rate limited", 429, Testing::gatewayErrorBody("rate_limited", 30),
         TembraError(TembraError::Auth::RateLimited{30})},
        {"token refused", 401, Testing::gatewayErrorBody("idp_token_invalid"),
         TembraError(
             TembraError::Auth::InvalidIDToken{TembraError::IDTokenFailure::serverRejected})},
        {"no network", std::nullopt, "", TembraError(TembraError::Auth::networkRequired)},
    };
    for (const auto& c : cases) {
        AuthServiceRig rig;
        if (c.status)
            rig.gateway.script("POST", "/v1/auth/idp", {c.status, {}, c.body});
        else
            rig.gateway.stop();
        Testing::LogCapture log;
        const auto error = tembraErrorOf([&] { rig.signIn(googleOutcome("g-sub", "id-token")); });
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_FALSE(rig.identities->accountId("google", "g-sub")) << c.name;
        EXPECT_FALSE(rig.pref("active_user_sub")) << c.name;
        EXPECT_EQ(rig.current(), nullptr) << c.name;
        const bool refusalLine =
            log.text().find("[auth] idp gateway registration failed code=") != std::string::npos;
        EXPECT_EQ(refusalLine, c.status.has_value()) << c.name;
    }
}

// A pre-pivot identity: bound to a locally minted account with its own directory, no gateway
// session under that id, and the gateway answering with a server id of its own.
struct PrePivot {
    PrePivot() {
        rig.service = rig.makeService(false);
        AuthOutcome outcome = outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com");
        localId = rig.signIn(outcome)->accountId();
        rig.service = rig.makeService();
        rig.gateway.script("POST", "/v1/auth/idp",
                           {200, {}, Testing::idpEnvelope(serverId, false)});
    }
    std::shared_ptr<Session> signIn() {
        AuthOutcome outcome = outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com");
        outcome.idpRegistration = IdPRegistrationPayload{"apple-token", "nonce", std::nullopt};
        return rig.signIn(outcome);
    }

    AuthServiceRig rig;
    std::string localId;
    const std::string serverId = "srv-0001";
};

TEST(AuthServiceSignIn, PrePivotAccountsAreReKeyedOntoTheServerId) {
    struct Case {
        std::string name;
        bool oldDirectory;
        bool newDirectory;
        std::string line;
    };
    const Case cases[] = {
        {"moved", true, false,
         "[info] [auth] pre-pivot account re-keyed onto the server id (dir=moved)"},
        {"already moved", false, true,
         "[info] [auth] pre-pivot account re-keyed onto the server id (dir=alreadyMoved)"},
        {"conflict", true, true,
         "[error] [auth] pre-pivot re-key refused — both account directories exist; nothing "
         "moved"},
    };
    for (const auto& c : cases) {
        PrePivot pivot;
        auto& rig = pivot.rig;
        if (!c.oldDirectory)
            std::filesystem::rename(rig.accountDirectory(pivot.localId),
                                    rig.accountDirectory(pivot.serverId));
        else if (c.newDirectory)
            rig.createAccountFile(pivot.serverId);
        rig.prefs->insert(AppPref{"onboarding_step." + pivot.localId, "3", 0});
        Testing::LogCapture log;

        if (c.oldDirectory && c.newDirectory) {
            const auto error = tembraErrorOf([&] { pivot.signIn(); });
            EXPECT_EQ(error, Testing::authError(TembraError::Auth::invalidCredentials));
            EXPECT_EQ(rig.identities->accountId("apple", "a-sub"), pivot.localId);
            EXPECT_TRUE(std::filesystem::exists(rig.accountDirectory(pivot.localId)));
            EXPECT_FALSE(rig.item(pivot.serverId, Slot::refresh));
        } else {
            const auto session = pivot.signIn();
            EXPECT_EQ(session->accountId(), pivot.serverId) << c.name;
            EXPECT_EQ(rig.identities->accountId("apple", "a-sub"), pivot.serverId);
            EXPECT_FALSE(rig.identities->account(pivot.localId));
            EXPECT_EQ(rig.pref("onboarding_step." + pivot.serverId), "3");
            EXPECT_FALSE(std::filesystem::exists(rig.accountDirectory(pivot.localId)));
            // The account's own trail came along with its directory.
            EXPECT_EQ(sessionRows(rig, pivot.serverId).size(), 2u) << c.name;
            EXPECT_EQ(rig.item(pivot.serverId, Slot::refresh), "ref-" + pivot.serverId);
        }
        EXPECT_NE(log.text().find(c.line), std::string::npos) << c.name << "\n" << log.text();
    }
}

TEST(AuthServiceSignIn, AKeychainReadFailureStopsTheReKeyInsteadOfMovingTheAccount) {
    PrePivot pivot;
    auto& rig = pivot.rig;
    // The re-key's look-up of a gateway session under the local id is the first keychain call.
    rig.failing->failCall(rig.failing->calls() + 1);
    Testing::LogCapture log;

    const auto error = tembraErrorOf([&] { pivot.signIn(); });
    EXPECT_EQ(error, TembraError(TembraError::Permission::keychainAccessDenied));
    EXPECT_EQ(rig.identities->accountId("apple", "a-sub"), pivot.localId);
    EXPECT_TRUE(std::filesystem::exists(rig.accountDirectory(pivot.localId)));
    EXPECT_FALSE(std::filesystem::exists(rig.accountDirectory(pivot.serverId)));
    EXPECT_FALSE(rig.item(pivot.serverId, Slot::refresh));
    EXPECT_EQ(log.text().find("re-keyed"), std::string::npos);
}

TEST(AuthServiceSignIn, AnIdentityOfAnAccountWithGatewayTokensIsNotAdopted) {
    PrePivot pivot;
    auto& rig = pivot.rig;
    rig.store.save({"a", "r", Testing::rigNow()}, pivot.localId);
    Testing::LogCapture log;

    const auto error = tembraErrorOf([&] { pivot.signIn(); });
    EXPECT_EQ(error, Testing::authError(TembraError::Auth::invalidCredentials));
    EXPECT_EQ(rig.identities->accountId("apple", "a-sub"), pivot.localId);
    EXPECT_TRUE(std::filesystem::exists(rig.accountDirectory(pivot.localId)));
    EXPECT_NE(log.text().find("[error] [auth] adoptAccount refused — login maps to a different "
                              "local account (pre-pivot id)."),
              std::string::npos);
}

TEST(AuthServiceSignIn, LocalSignInReKeysTheServerTakenLocalRowAndKeepsKnownNames) {
    AuthServiceRig rig;
    rig.knownAccounts->save(KnownAccount{"old-sub", "local", "Ada L", "ada@example.com", 5, {}});
    rig.global->write([](SQLite::Connection& db) {
        db.execute("INSERT INTO local_credentials (user_sub, password_hash) VALUES (?, ?)",
                   {"old-sub", "hash"});
    });
    Testing::LogCapture log;
    rig.signIn(outcomeFor(AuthProviderKind::local, "new-sub", "ada@example.com"));

    EXPECT_FALSE(rig.knownAccounts->account("old-sub"));
    const auto known = rig.knownAccounts->account("new-sub");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->displayName, "Ada L") << "an empty name keeps the stored one";
    EXPECT_EQ(known->addedAt, 5);
    EXPECT_EQ(rig.global->read([](SQLite::Connection& db) {
        return db.fetchText("SELECT user_sub FROM local_credentials");
    }),
              "new-sub");
    EXPECT_NE(
        log.text().find("[info] [auth] known_accounts local row re-keyed onto the server sub"),
        std::string::npos);

    // An empty e-mail never re-keys.
    rig.knownAccounts->save(KnownAccount{"other-sub", "local", {}, "bob@example.com", 5, {}});
    rig.signIn(outcomeFor(AuthProviderKind::local, "third-sub", ""));
    EXPECT_TRUE(rig.knownAccounts->account("other-sub"));
}

TEST(AuthServiceSignIn, AGoogleGrantIsRecordedOnTheSameSubjectsCalendarSource) {
    AuthServiceRig rig;
    rig.service = rig.makeService(false);
    const auto first = rig.signIn(outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com"));
    IdentityContext identity = first->identityContext("device-1", "install-1");
    auto pool = Async::blockOn([&] { return rig.manager->accountPool(identity); });
    ConnectedAccountRepository sources(pool, identity, rig.policy, false, RepositoryTelemetry{});
    ConnectedAccount source;
    source.sourceSub = "g-sub";
    source.scopes = "openid";
    sources.upsert(source);

    std::vector<std::string> posted;
    std::mutex postedMutex;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        std::string(connectedAccountsChangedNotification), nullptr, [&](const Notification& note) {
            std::lock_guard lock(postedMutex);
            posted.push_back(std::get<std::string>(note.userInfo.at("sourceSub")));
        });
    Testing::LogCapture log;
    const std::string read = "https://www.googleapis.com/auth/calendar.readonly";
    const std::string events = "https://www.googleapis.com/auth/calendar.events";
    AuthOutcome outcome = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
    outcome.grantedScopes = "openid " + read + " " + events;
    rig.signIn(outcome);
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_NE(sources.account("g-sub")->scopes.value_or("").find(events), std::string::npos);
    {
        std::lock_guard lock(postedMutex);
        EXPECT_EQ(posted, std::vector<std::string>{"g-sub"});
    }
    EXPECT_NE(log.text().find("sign-in grant recorded on its calendar source [reads=true "
                              "writes=true]"),
              std::string::npos);

    // No source of that subject, or no grant: no line.
    Testing::LogCapture quiet;
    outcome.principal.userSub = "g-other";
    rig.signIn(outcome);
    EXPECT_EQ(quiet.text().find("sign-in grant recorded"), std::string::npos);
}

TEST(AuthServiceSignIn, TheRealLocalProviderSignsUpAndInOntoOneAccount) {
    AuthServiceRig rig;
    auto credentials = std::make_shared<LocalCredentialRepository>(
        rig.global, rig.globalIdentity, rig.policy, false, RepositoryTelemetry{});
    auto local =
        std::make_shared<LocalAuthProvider>(rig.knownAccounts, credentials, rig.identities);
    auto service = AuthService::make(
        {{AuthProviderKind::local, local}}, nullptr, nullptr, rig.keychain, rig.manager,
        rig.knownAccounts, rig.identities, rig.prefs, "device-1", "install-1",
        []() -> Async::Task<std::shared_ptr<LockState>> {
            co_return std::make_shared<LockState>();
        },
        nullptr, std::chrono::seconds(10), rig.clock, [] { return Testing::rigNow(); },
        std::nullopt);

    const auto created = Async::blockOn([&] {
        return service->signIn(
            AuthMethod{AuthMethod::LocalSignUp{"Ada", "ada@example.com", "correct horse"}});
    });
    EXPECT_FALSE(created->createdAccount()) << "a local sign-up does not report a created account";
    const auto again = Async::blockOn([&] {
        return service->signIn(
            AuthMethod{AuthMethod::LocalSignIn{"ada@example.com", "correct horse"}});
    });
    EXPECT_FALSE(again->createdAccount());
    EXPECT_EQ(again->accountId(), created->accountId());
    EXPECT_EQ(again->principal().displayName, "Ada");
    EXPECT_EQ(rig.pref("active_auth_provider"), "local");
    EXPECT_EQ(sessionRows(rig, created->accountId()).size(), 2u);
}

TEST(AuthServiceSignIn, ProviderDispatch) {
    AuthServiceRig rig;
    rig.local->answer(outcomeFor(AuthProviderKind::local, "l-sub", "ada@example.com"));
    const auto session = Async::blockOn([&] {
        return rig.service->signIn(AuthMethod{AuthMethod::LocalSignIn{"ada@example.com", "pw"}});
    });
    EXPECT_EQ(session->provider(), AuthProviderKind::local);
    EXPECT_EQ(rig.local->calls(), 1);

    rig.google->answer(outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com"));
    Testing::LogCapture log;
    const auto outcome = Async::blockOn([&] { return rig.service->authenticateGoogleOnly(); });
    EXPECT_EQ(outcome.principal.userSub, "g-sub");
    EXPECT_FALSE(rig.knownAccounts->account("g-sub")) << "nothing is stored";
    EXPECT_NE(log.text().find("google pre-mint authenticate complete (no side effects)"),
              std::string::npos);

    rig.local->fail(std::make_exception_ptr(TembraError(TembraError::Auth::invalidCredentials)));
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn([&] {
                      return rig.service->signIn(AuthMethod{AuthMethod::LocalSignIn{"a", "b"}});
                  });
              }),
              Testing::authError(TembraError::Auth::invalidCredentials));
    EXPECT_EQ(rig.current(), session) << "a failed sign-in leaves the mounted session";

    auto bare = AuthService::make(
        {}, nullptr, nullptr, rig.keychain, rig.manager, rig.knownAccounts, rig.identities,
        rig.prefs, "d", "i", {}, nullptr, std::chrono::seconds(10), rig.clock,
        [] { return Testing::rigNow(); }, std::nullopt);
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn([&] { return bare->signIn(AuthMethod{AuthMethod::Google{}}); });
              }),
              Testing::authError(TembraError::Auth::providerUnavailable));
}

}  // namespace auth_service_sign_in_test
}  // namespace TembraCore
