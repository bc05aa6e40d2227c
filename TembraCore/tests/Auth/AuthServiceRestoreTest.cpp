#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TembraCore/tests/Auth/AuthServiceRig.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace auth_service_restore_test {

using Slot = KeychainKey::GatewayTokenSlot;
using Testing::authError;
using Testing::AuthServiceRig;
using Testing::outcomeFor;
using Testing::tembraErrorOf;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// Waits (up to a minute, for loaded machines) for a condition another thread brings about.
template <class Condition>
void waitUntil(Condition condition) {
    for (int i = 0; i < 12000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(condition());
}

const std::optional<TembraError>& signedOutReason(const AuthService::RestoreResult& result) {
    static const std::optional<TembraError> none;
    const auto* signedOut = std::get_if<AuthService::SignedOut>(&result);
    EXPECT_TRUE(signedOut != nullptr) << "not signed out";
    return signedOut ? signedOut->reason : none;
}

std::optional<TembraError> transientError(const AuthService::RestoreResult& result) {
    const auto* transient = std::get_if<AuthService::TransientFailure>(&result);
    EXPECT_TRUE(transient != nullptr) << "not a transient failure";
    if (!transient)
        return std::nullopt;
    return transient->error;
}

std::shared_ptr<Session> restoredSession(const AuthService::RestoreResult& result) {
    const auto* restored = std::get_if<AuthService::Restored>(&result);
    EXPECT_TRUE(restored != nullptr) << "not restored";
    return restored ? restored->session : nullptr;
}

// An Apple account signed in without the gateway, then a new launch over the same files.
struct Launch {
    explicit Launch(bool withGateway = false) {
        rig.service = rig.makeService(false);
        accountId =
            rig.signIn(outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com", "Ada"))
                ->accountId();
        rig.manager = rig.makeManager();
        rig.service = rig.makeService(withGateway);
    }
    AuthServiceRig rig;
    std::string accountId;
};

TEST(AuthServiceRestore, EveryRowOfTheRestoreTable) {
    struct Case {
        std::string name;
        std::function<void(Launch&)> arrange;
        std::function<void(const AuthService::RestoreResult&)> check;
        bool pointerKept;
        std::string line;  // empty: no restore line at all
    };
    const Case cases[] = {
        {"no pointer", [](Launch& l) { l.rig.service->pointer().clear(); },
         [](const auto& result) { EXPECT_EQ(signedOutReason(result), std::nullopt); }, false, ""},
        {"unreadable provider",
         [](Launch& l) {
             l.rig.prefs->insert(AppPref{"active_auth_provider", "Apple", 0});
         },
         [](const auto& result) { EXPECT_EQ(signedOutReason(result), std::nullopt); }, true, ""},
        {"known account gone", [](Launch& l) { l.rig.knownAccounts->delete_("a-sub"); },
         [](const auto& result) {
             EXPECT_EQ(signedOutReason(result), authError(TembraError::Auth::invalidCredentials));
         },
         false, "[warn] [auth] restore hard failure (pointer cleared) provider=apple"},
        {"identity gone",
         [](Launch& l) {
             l.rig.global->write(
                 [](SQLite::Connection& db) { db.execute("DELETE FROM account_identities"); });
         },
         [](const auto& result) {
             EXPECT_EQ(signedOutReason(result), authError(TembraError::Auth::invalidCredentials));
         },
         false, "[warn] [auth] restore hard failure (pointer cleared) provider=apple"},
        {"account row gone", [](Launch& l) { l.rig.identities->deleteAccount(l.accountId); },
         [](const auto& result) {
             EXPECT_EQ(signedOutReason(result), authError(TembraError::Auth::invalidCredentials));
         },
         false, "[warn] [auth] restore hard failure (pointer cleared) provider=apple"},
        {"schema too new",
         [](Launch& l) { l.rig.accountOpenFailure = TembraDatabaseError::Kind::schemaTooNew; },
         [](const auto& result) {
             EXPECT_EQ(transientError(result),
                       TembraError(TembraError::DataProblem::schemaNewerThanApp));
         },
         true,
         "[warn] [auth] restore blocked — account data schema is newer than this build (pointer "
         "kept)"},
        {"other database error",
         [](Launch& l) { l.rig.accountOpenFailure = TembraDatabaseError::Kind::notFound; },
         [](const auto& result) {
             EXPECT_EQ(transientError(result), authError(TembraError::Auth::networkFailed));
         },
         true, ""},
    };
    for (const auto& c : cases) {
        Launch launch;
        c.arrange(launch);
        Testing::LogCapture log;
        const auto result = launch.rig.restore();
        SCOPED_TRACE(c.name);
        c.check(result);
        EXPECT_EQ(launch.rig.current(), nullptr);
        EXPECT_FALSE(launch.rig.service->livenessTask());
        EXPECT_EQ(launch.rig.pref("active_user_sub").has_value(), c.pointerKept);
        const auto text = log.text();
        if (c.line.empty())
            EXPECT_EQ(text.find("[auth] restore"), std::string::npos) << text;
        else
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

TEST(AuthServiceRestore, MountsTheSessionWritesARestoreRowAndChecksItInTheBackground) {
    Launch launch;
    auto& rig = launch.rig;
    Testing::LogCapture log;
    const auto session = restoredSession(rig.restore());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accountId(), launch.accountId);
    EXPECT_EQ(session->principal(), (Principal{"a-sub", "Ada", "ada@example.com", "owner"}));
    EXPECT_FALSE(session->createdAccount());
    EXPECT_FALSE(session->lockState()->isLocked());
    EXPECT_EQ(rig.current(), session);
    rig.awaitLiveness();

    IdentityContext identity = session->identityContext("device-1", "install-1");
    auto pool = Async::blockOn([&] { return rig.manager->accountPool(identity); });
    EXPECT_EQ(pool->read([](SQLite::Connection& db) {
        return db.fetchText("SELECT group_concat(event) FROM auth_sessions");
    }),
              "signin,restore");
    const auto text = log.text();
    EXPECT_NE(text.find("[info] [auth] restore mounted provider=apple"), std::string::npos);
    EXPECT_NE(text.find("[info] [auth] background liveness verified provider=apple"),
              std::string::npos);
    EXPECT_EQ(rig.current(), session);
}

TEST(AuthServiceRestore, WithAutoLockTheSessionIsLockedBeforeItIsReturned) {
    Launch launch;
    auto& rig = launch.rig;
    rig.autoLock = std::make_shared<FixedAutoLockPreference>(true);
    rig.service = rig.makeService(false);
    auto handle = Async::spawn(Async::ThreadPool::shared(),
                               [&] { return rig.service->restore(rig.onFailure()); });
    Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    const auto session = restoredSession(handle.get());
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->lockState()->isLocked());
    rig.awaitLiveness();
}

TEST(AuthServiceLiveness, TheProvidersAnswerDecidesWhetherTheSessionStays) {
    struct Case {
        AppleCredentialState state;
        std::optional<TembraError> hard;
        std::string line;
    };
    const Case cases[] = {
        {AppleCredentialState::authorized, std::nullopt,
         "[info] [auth] background liveness verified provider=apple"},
        {AppleCredentialState::unknown, std::nullopt,
         "[info] [auth] restore transient (pointer kept) provider=apple"},
        {AppleCredentialState::revoked, authError(TembraError::Auth::tokenRefreshFailed),
         "[warn] [auth] background liveness hard failure — session ended, re-auth surfaced"},
        {AppleCredentialState::notFound, authError(TembraError::Auth::invalidCredentials),
         "[warn] [auth] restore hard failure (pointer cleared) provider=apple"},
    };
    for (const auto& c : cases) {
        Launch launch;
        auto& rig = launch.rig;
        rig.appleState->state = c.state;
        Testing::LogCapture log;
        const auto session = restoredSession(rig.restore());
        rig.awaitLiveness();
        SCOPED_TRACE(static_cast<int>(c.state));
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
        if (c.hard) {
            EXPECT_EQ(rig.current(), nullptr);
            EXPECT_FALSE(rig.pref("active_user_sub"));
            EXPECT_EQ(rig.livenessFailures(), std::vector<TembraError>{*c.hard});
        } else {
            EXPECT_EQ(rig.current(), session);
            EXPECT_EQ(rig.pref("active_user_sub"), "a-sub");
            EXPECT_TRUE(rig.livenessFailures().empty());
        }
    }
}

TEST(AuthServiceLiveness, AProviderCheckPastTenVirtualSecondsTimesOutAndKeepsTheSession) {
    Launch launch;
    auto& rig = launch.rig;
    rig.appleState->waitSeconds = 3600;
    Testing::LogCapture log;
    const auto session = restoredSession(rig.restore());
    rig.clock.waitForPendingTimers(2);  // the time limit and the provider's own wait
    rig.clock.advance(std::chrono::seconds(9));
    EXPECT_FALSE(rig.service->livenessTask()->isFinished());
    rig.clock.advance(std::chrono::seconds(1));
    rig.awaitLiveness();
    EXPECT_NE(log.text().find("[info] [auth] background liveness timed out (transient; session "
                              "kept)"),
              std::string::npos);
    EXPECT_EQ(rig.current(), session);
    EXPECT_EQ(rig.pref("active_user_sub"), "a-sub");
    EXPECT_TRUE(rig.livenessFailures().empty());
}

TEST(AuthServiceLiveness, ALateHardFailureLeavesANewerSignInAlone) {
    Launch launch;
    auto& rig = launch.rig;
    rig.appleState->state = AppleCredentialState::revoked;
    rig.appleState->waitSeconds = 5;
    const auto restored = restoredSession(rig.restore());
    rig.clock.waitForPendingTimers(2);
    const auto newer = rig.signIn(outcomeFor(AuthProviderKind::local, "l-sub", "bob@example.com"));
    Testing::LogCapture log;
    rig.clock.advance(std::chrono::seconds(5));
    rig.awaitLiveness();
    EXPECT_EQ(rig.current(), newer);
    EXPECT_EQ(rig.pref("active_user_sub"), "l-sub");
    EXPECT_TRUE(rig.livenessFailures().empty());
    EXPECT_EQ(log.text().find("hard failure"), std::string::npos);
}

TEST(AuthServiceLiveness, ALockedKeyringIsTransient) {
    AuthServiceRig rig;
    rig.service = rig.makeService(false);
    AuthOutcome outcome = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
    rig.signIn(outcome);
    rig.service = rig.makeService(false);
    Testing::LogCapture log;
    // Google's tokens are read from the keyring, which is still locked after login.
    rig.keychain->locked = true;
    const auto session = restoredSession(rig.restore());
    rig.awaitLiveness();
    rig.keychain->locked = false;
    EXPECT_NE(log.text().find("[info] [auth] restore transient (pointer kept) provider=google"),
              std::string::npos);
    EXPECT_EQ(rig.current(), session);
    EXPECT_EQ(rig.pref("active_user_sub"), "g-sub");
    EXPECT_TRUE(rig.livenessFailures().empty());
    EXPECT_TRUE(
        isTransientRestoreFailure(TembraError(TembraError::Permission::keychainInvalidData)));
    EXPECT_FALSE(isTransientRestoreFailure(authError(TembraError::Auth::sessionRevoked)));
}

TEST(AuthServiceRevalidate, AppleStatesAndMissingProviders) {
    Launch launch;
    auto& rig = launch.rig;
    const std::pair<AppleCredentialState, std::optional<TembraError>> cases[] = {
        {AppleCredentialState::authorized, std::nullopt},
        {AppleCredentialState::revoked, authError(TembraError::Auth::tokenRefreshFailed)},
        {AppleCredentialState::notFound, authError(TembraError::Auth::invalidCredentials)},
        {AppleCredentialState::transferred, authError(TembraError::Auth::tokenRefreshFailed)},
        {AppleCredentialState::unknown, authError(TembraError::Auth::networkFailed)},
    };
    for (const auto& [state, expected] : cases) {
        rig.appleState->state = state;
        std::optional<Principal> principal;
        const auto error = tembraErrorOf([&] {
            principal = Async::blockOn(
                [&] { return rig.service->revalidate("a-sub", AuthProviderKind::apple); });
        });
        EXPECT_EQ(error, expected) << static_cast<int>(state);
        if (!expected) {
            EXPECT_EQ(principal, (Principal{"a-sub", "Ada", "ada@example.com", "owner"}));
        }
    }
    auto withoutApple = AuthService::make(
        {}, nullptr, nullptr, rig.keychain, rig.manager, rig.knownAccounts, rig.identities,
        rig.prefs, "d", "i", {}, nullptr, std::chrono::seconds(10), rig.clock,
        [] { return Testing::rigNow(); }, std::nullopt);
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn(
                      [&] { return withoutApple->revalidate("a-sub", AuthProviderKind::apple); });
              }),
              authError(TembraError::Auth::providerUnavailable));
    EXPECT_EQ(tembraErrorOf([&] {
                  Async::blockOn(
                      [&] { return rig.service->revalidate("nobody", AuthProviderKind::local); });
              }),
              authError(TembraError::Auth::invalidCredentials));
}

TEST(AuthServiceSession, MakeSessionFallsBackToTheLoginProviderAndSubject) {
    AuthServiceRig rig;
    Testing::LogCapture log;
    const auto session = Async::blockOn([&] {
        return rig.service->makeSession(Principal{"sub", "", "", "owner"}, AuthProviderKind::apple,
                                        "no-such-account", nullptr, true);
    });
    EXPECT_EQ(session->capabilities(), Capabilities::make(AuthProviderKind::apple));
    EXPECT_EQ(session->accountPrimaryUserSub(), "sub");
    EXPECT_TRUE(session->createdAccount());
    EXPECT_EQ(session->createdAt(), 1'700'000'000'000);
    const auto text = log.text();
    EXPECT_EQ(occurrences(text,
                          "[warn] [auth] capabilities union empty for account — falling "
                          "back to the session provider"),
              1u);
    EXPECT_EQ(occurrences(text,
                          "[warn] [auth] account row missing at session build — primary "
                          "sub falls back to the login sub"),
              1u);
}

TEST(AuthServiceSession, SignOut) {
    AuthServiceRig rig;
    {
        Testing::LogCapture log;
        rig.service->pointer().write("kept", AuthProviderKind::local);
        Async::blockOn([&] { return rig.service->signOut(); });
        EXPECT_EQ(rig.pref("active_user_sub"), "kept") << "nobody signed in: nothing to do";
        EXPECT_EQ(log.text().find("sign-out"), std::string::npos);
    }
    const auto session =
        rig.signIn(outcomeFor(AuthProviderKind::local, "l-sub", "ada@example.com"));
    Testing::LogCapture log;
    // Services that hand over to the sign-out (disconnecting the sign-in source) reach it this way.
    std::shared_ptr<SignOutDelegating> delegate = rig.service;
    Async::blockOn([&] { return delegate->signOut(); });
    EXPECT_EQ(rig.current(), nullptr);
    EXPECT_FALSE(rig.pref("active_user_sub"));
    EXPECT_TRUE(rig.knownAccounts->account("l-sub")) << "sign-out keeps the known account";
    IdentityContext identity = session->identityContext("device-1", "install-1");
    auto pool = Async::blockOn([&] { return rig.manager->accountPool(identity); });
    EXPECT_EQ(pool->read([](SQLite::Connection& db) {
        return db.fetchText("SELECT group_concat(event) FROM auth_sessions");
    }),
              "signin,signout");
    EXPECT_NE(log.text().find("[info] [auth] sign-out complete provider=local"), std::string::npos);

    // With the account's rows gone the trail is skipped, and the session still ends.
    rig.signIn(outcomeFor(AuthProviderKind::local, "l-sub", "ada@example.com"));
    rig.identities->deleteAccount(session->accountId());
    Async::blockOn([&] { return rig.service->signOut(); });
    EXPECT_EQ(rig.current(), nullptr);
    EXPECT_FALSE(rig.pref("active_user_sub"));
}

// A Google account registered with the gateway, then a new launch over the same files.
struct GatewayLaunch {
    GatewayLaunch() {
        rig.gateway.addIdentityToken("id-token", "google", "g-sub", "ada@example.com");
        AuthOutcome outcome = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
        outcome.keychainWrites = {
            {KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::refresh), "g-r"},
            {KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::access), "g-a"},
            {KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::expiresAt),
             "1700003600.0"},
        };
        outcome.idpRegistration = IdPRegistrationPayload{"id-token", std::nullopt, std::nullopt};
        accountId = rig.signIn(outcome)->accountId();
        rig.manager = rig.makeManager();
        rig.service = rig.makeService();
    }
    bool hasTokens() {
        return rig.item(accountId, Slot::refresh) || rig.item(accountId, Slot::access) ||
               rig.item(accountId, Slot::expiresAt);
    }
    void finishRefreshes() {
        rig.http->open();
        waitUntil(
            [&] { return Async::blockOn([&] { return rig.sessions->inFlightCount(); }) == 0; });
    }
    AuthServiceRig rig;
    std::string accountId;
};

TEST(AuthServiceProbe, ARevokedGatewaySessionEndsTheSessionAndDeletesItsTokens) {
    GatewayLaunch launch;
    auto& rig = launch.rig;
    rig.gateway.script("POST", "/v1/auth/refresh",
                       {401, {}, Testing::gatewayErrorBody("invalid_session")});
    Testing::LogCapture log;
    restoredSession(rig.restore());
    rig.awaitLiveness();

    EXPECT_EQ(rig.current(), nullptr);
    EXPECT_FALSE(rig.pref("active_user_sub"));
    EXPECT_FALSE(launch.hasTokens());
    EXPECT_EQ(rig.livenessFailures(),
              std::vector<TembraError>{authError(TembraError::Auth::sessionRevoked)});
    const auto text = log.text();
    EXPECT_NE(text.find("[warn] [auth] restore hard failure (pointer cleared) provider=google"),
              std::string::npos);
    EXPECT_NE(text.find("[warn] [auth] gateway session hard-revoked — session ended, re-auth "
                        "surfaced"),
              std::string::npos);
    EXPECT_EQ(text.find("background liveness"), std::string::npos);
}

TEST(AuthServiceProbe, TimeOutsOutagesAndALockedKeyringKeepEverything) {
    struct Case {
        std::string name;
        std::function<void(GatewayLaunch&)> arrange;
        std::function<void(GatewayLaunch&)> during;
        std::string line;
    };
    const Case cases[] = {
        {"time limit", [](GatewayLaunch& l) { l.rig.http->close(); },
         [](GatewayLaunch& l) {
             waitUntil([&] { return l.rig.http->held() == 1; });
             l.rig.clock.waitForPendingTimers(1);
             l.rig.clock.advance(std::chrono::seconds(10));
         },
         "[info] [auth] gateway session probe timed out (transient; session kept)"},
        {"no network", [](GatewayLaunch& l) { l.rig.gateway.stop(); }, [](GatewayLaunch&) {},
         "[info] [auth] restore transient (pointer kept) provider=google"},
        {"locked keyring",
         [](GatewayLaunch& l) {
             // The probe's look-up reads three items; the refresh's own read finds it locked.
             l.rig.failing->failCall(l.rig.failing->calls() + 4);
         },
         [](GatewayLaunch&) {}, "[info] [auth] restore transient (pointer kept) provider=google"},
    };
    for (const auto& c : cases) {
        GatewayLaunch launch;
        auto& rig = launch.rig;
        c.arrange(launch);
        Testing::LogCapture log;
        const auto session = restoredSession(rig.restore());
        c.during(launch);
        rig.awaitLiveness();
        SCOPED_TRACE(c.name);
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
        EXPECT_EQ(rig.current(), session);
        EXPECT_EQ(rig.pref("active_user_sub"), "g-sub");
        EXPECT_TRUE(launch.hasTokens());
        EXPECT_TRUE(rig.livenessFailures().empty());
        launch.finishRefreshes();
    }
}

TEST(AuthServiceProbe, ASignOutOrNewSignInDuringTheProbeIsLeftUntouched) {
    for (const bool newSignIn : {false, true}) {
        GatewayLaunch launch;
        auto& rig = launch.rig;
        rig.gateway.script("POST", "/v1/auth/refresh",
                           {401, {}, Testing::gatewayErrorBody("invalid_session")});
        rig.http->close();
        restoredSession(rig.restore());
        waitUntil([&] { return rig.http->held() == 1; });
        std::shared_ptr<Session> newer;
        if (newSignIn)
            newer = rig.signIn(outcomeFor(AuthProviderKind::local, "l-sub", "bob@example.com"));
        else
            Async::blockOn([&] { return rig.service->signOut(); });
        Testing::LogCapture log;
        rig.http->open();
        rig.awaitLiveness();
        SCOPED_TRACE(newSignIn ? "new sign-in" : "sign-out");
        EXPECT_EQ(rig.current(), newer);
        EXPECT_EQ(rig.pref("active_user_sub").has_value(), newSignIn);
        EXPECT_TRUE(launch.hasTokens());
        EXPECT_TRUE(rig.livenessFailures().empty());
        EXPECT_EQ(log.text().find("hard"), std::string::npos) << log.text();
    }
}

TEST(AuthServiceProbe, ASuccessfulProbeReconcilesTheAccountMirror) {
    GatewayLaunch launch;
    auto& rig = launch.rig;
    nlohmann::json view = nlohmann::json::parse(Testing::idpEnvelope(launch.accountId, false));
    view["account"]["displayName"] = "Ada Byron";
    view["account"]["email"] = "ada.byron@example.com";
    rig.gateway.script("GET", "/v1/account",
                       {200, {}, nlohmann::json{{"account", view["account"]}}.dump()});
    Testing::LogCapture log;
    const auto session = restoredSession(rig.restore());
    rig.awaitLiveness();

    const auto known = rig.knownAccounts->account("g-sub");
    EXPECT_EQ(known->displayName, "Ada Byron");
    EXPECT_EQ(known->email, "ada.byron@example.com");
    const auto identity = rig.identities->identity("google", "g-sub");
    EXPECT_EQ(identity->email, "ada.byron@example.com");
    EXPECT_TRUE(identity->emailVerified);
    const auto text = log.text();
    const auto verified = text.find("[info] [auth] gateway session probe verified");
    const auto reconciled = text.find("[info] [auth] account mirror reconciled from gateway");
    ASSERT_NE(verified, std::string::npos);
    ASSERT_NE(reconciled, std::string::npos);
    EXPECT_LT(verified, reconciled);
    EXPECT_EQ(rig.current(), session);

    // A view that cannot be fetched is dropped without a word; the session stays.
    rig.manager = rig.makeManager();
    rig.service = rig.makeService();
    rig.gateway.script("GET", "/v1/account",
                       {500, {}, Testing::gatewayErrorBody("internal_error")});
    Testing::LogCapture quiet;
    const auto again = restoredSession(rig.restore());
    rig.awaitLiveness();
    EXPECT_NE(quiet.text().find("gateway session probe verified"), std::string::npos);
    EXPECT_EQ(quiet.text().find("reconciled"), std::string::npos);
    EXPECT_EQ(rig.current(), again);
}

}  // namespace auth_service_restore_test
}  // namespace TembraCore
