#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "Platform/Async/Executor.h"
#include "TembraCore/Accounts/AccountNotifying.h"
#include "TembraCore/Auth/AuthAudit.h"
#include "TembraCore/Auth/WelcomeHandoff.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Sync/AccountZoneTeardown.h"
#include "TembraCore/tests/Auth/AuthServiceRig.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace auth_service_accounts_test {

namespace fs = std::filesystem;
using Testing::authError;
using Testing::AuthServiceRig;
using Testing::outcomeFor;
using Testing::tembraErrorOf;
using Auth = TembraError::Auth;
using Result = AccountDeletionJob::Result;

template <class Condition>
void waitUntil(Condition condition) {
    for (int i = 0; i < 12000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(condition());
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// Tears the zone down after failing the given number of times; records every zone name asked.
class FlakyZoneTeardown final : public AccountZoneTeardown {
  public:
    explicit FlakyZoneTeardown(int failures) : failuresLeft_(failures) {}

    Async::Task<void> tearDownZone(std::string zoneName) override {
        {
            std::lock_guard lock(mutex_);
            zones_.push_back(zoneName);
        }
        if (failuresLeft_.fetch_sub(1) > 0)
            throw std::runtime_error("zone service unavailable");
        co_return;
    }
    std::vector<std::string> zones() {
        std::lock_guard lock(mutex_);
        return zones_;
    }

  private:
    std::atomic<int> failuresLeft_;
    std::mutex mutex_;
    std::vector<std::string> zones_;
};

// Counts "tembra.accountDeleted" on the default centre, once on the posting thread and once on
// an executor of its own.
struct DeletedObservers {
    DeletedObservers() {
        auto& center = NotificationCenter::defaultCenter();
        const std::string name(accountDeletedNotification);
        inline_ = center.addObserver(name, nullptr, [this](const Notification& notification) {
            EXPECT_EQ(notification.object, nullptr);
            EXPECT_TRUE(notification.userInfo.empty());
            ++posted;
        });
        queued_ =
            center.addObserver(name, nullptr, pool, [this](const Notification&) { ++queued; });
    }
    ~DeletedObservers() {
        NotificationCenter::defaultCenter().removeObserver(inline_);
        NotificationCenter::defaultCenter().removeObserver(queued_);
    }
    Async::ThreadPool pool{1};
    std::atomic<int> posted{0};
    std::atomic<int> queued{0};

  private:
    NotificationCenter::ObserverToken inline_ = 0;
    NotificationCenter::ObserverToken queued_ = 0;
};

// A Google identity signed in through the gateway with an Apple identity linked to the same
// account, every sign-in token in the keychain, account-scoped preferences and retired stubs.
struct ServerAccount {
    ServerAccount() {
        rig.gateway.addIdentityToken("id-token", "google", "g-sub", "ada@example.com");
        AuthOutcome outcome =
            outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com", "Ada");
        outcome.idpRegistration = IdPRegistrationPayload{"id-token", std::nullopt, std::nullopt};
        accountId = rig.signIn(outcome)->accountId();
        rig.identities->link("apple", "a-sub", "ada@example.com", true, accountId);
        rig.knownAccounts->save(KnownAccount{"a-sub", "apple", "Ada", "ada@example.com"});
        for (auto slot : allGoogleTokenSlots())
            rig.failing->set("g", KeychainKey::googleToken("g-sub", slot).itemName());
        rig.failing->set("t", KeychainKey::appleIDToken("a-sub").itemName());
        rig.failing->set("u", KeychainKey::appleCredentialUser("a-sub").itemName());
        for (const std::string key : {"active_mode." + accountId, std::string("active_mode"),
                                      std::string("active_mode.other")})
            rig.prefs->insert(AppPref{key, "notes", 0});
        for (const std::string alias : {accountId, std::string("g-sub")})
            fs::create_directories(rig.root.path() / "Tembra" / "accounts" /
                                   (shortSHA256Hex(alias) + ".stub-123"));
        AuthOutcome reauth = outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com");
        reauth.idpRegistration = IdPRegistrationPayload{"id-token", std::nullopt, std::nullopt};
        reauthToken =
            Async::blockOn([&] { return rig.service->reauthenticateWithIdP(reauth); }).reauthToken;
        rig.gateway.clearRequests();
    }
    Result deleteAccount(std::shared_ptr<AccountZoneTeardown> teardown = nullptr,
                         std::optional<std::string> token = std::nullopt) {
        if (!token)
            token = reauthToken;
        return Async::blockOn(
            [&] { return rig.service->deleteAccount(accountId, teardown, token); });
    }
    std::vector<std::string> stubs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(rig.root.path() / "Tembra" / "accounts"))
            if (entry.path().filename().string().find(".stub-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }

    AuthServiceRig rig;
    std::string accountId;
    std::string reauthToken;
};

TEST(AccountDeletion, AServerAccountIsDeletedOnTheGatewayFirstAndThenEverywhereOnTheDevice) {
    ServerAccount account;
    auto& rig = account.rig;
    DeletedObservers observers;
    Testing::LogCapture log;
    const auto keychainBefore = rig.failing->storage().size();

    const Result result = account.deleteAccount();

    const auto sent = rig.gateway.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "DELETE");
    EXPECT_EQ(sent.back().target, "/v1/account");
    EXPECT_EQ(nlohmann::json::parse(sent.back().body)["reauthToken"], account.reauthToken);
    EXPECT_EQ(result, (Result{account.accountId, true, 2, 2, 9, false, true, 2, 1, true}));
    EXPECT_EQ(rig.failing->storage().size(), keychainBefore - 9);
    EXPECT_FALSE(rig.identities->account(account.accountId));
    EXPECT_TRUE(rig.identities->identities(account.accountId).empty());
    EXPECT_FALSE(rig.knownAccounts->account("g-sub"));
    EXPECT_FALSE(rig.knownAccounts->account("a-sub"));
    EXPECT_FALSE(fs::exists(rig.accountDirectory(account.accountId)));
    EXPECT_TRUE(account.stubs().empty());
    EXPECT_EQ(rig.pref("active_mode." + account.accountId), std::nullopt);
    EXPECT_EQ(rig.pref("active_mode"), "notes");
    EXPECT_EQ(rig.pref("active_mode.other"), "notes");
    EXPECT_EQ(rig.pref("active_user_sub"), std::nullopt);
    EXPECT_EQ(rig.current(), nullptr);
    EXPECT_EQ(observers.posted, 1);
    waitUntil([&] { return observers.queued == 1; });
    const std::string text = log.text();
    EXPECT_NE(text.find("server account deletion confirmed (204)"), std::string::npos);
    EXPECT_NE(text.find("account-delete complete: 2 identities, 2 known, 9 keychain slots, "
                        "zone=false, dir=true, stubs=2, prefs=1"),
              std::string::npos)
        << text;

    // Again: the gateway session is gone with the keychain items, so the run is the device's
    // leftover sweep, which finds nothing and posts nothing.
    rig.gateway.clearRequests();
    const Result again = account.deleteAccount();
    EXPECT_EQ(again, (Result{account.accountId, false, 0, 0, 0, false, false, 0, 0, false}));
    EXPECT_TRUE(rig.gateway.requests().empty());
    EXPECT_EQ(observers.posted, 1);
}

TEST(AccountDeletion, TheServerStepDecidesWhetherAnythingLocalHappens) {
    struct Case {
        std::string name;
        std::function<void(ServerAccount&)> arrange;
        std::optional<std::string> token;  // empty: the account's reauth token
        bool withoutToken;
        std::optional<TembraError> expected;
        bool deletedLocally;
    };
    const Case cases[] = {
        {"no reauth token", [](ServerAccount&) {}, std::nullopt, true,
         authError(Auth::reauthFailed), false},
        {"server answers not found",
         [](ServerAccount& a) {
             a.rig.gateway.script("DELETE", "/v1/account",
                                  {404, {}, Testing::gatewayErrorBody("not_found")});
         },
         std::nullopt, false, std::nullopt, true},
        {"server refuses the token",
         [](ServerAccount& a) {
             a.rig.gateway.script("DELETE", "/v1/account",
                                  {401, {}, Testing::gatewayErrorBody("invalid_credentials")});
         },
         std::nullopt, false, authError(Auth::invalidCredentials), false},
    };
    for (const auto& c : cases) {
        ServerAccount account;
        c.arrange(account);
        Testing::LogCapture log;
        const auto error = tembraErrorOf([&] {
            if (c.withoutToken)
                Async::blockOn([&] {
                    return account.rig.service->deleteAccount(account.accountId, nullptr,
                                                              std::nullopt);
                });
            else
                account.deleteAccount();
        });
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_EQ(!account.rig.identities->account(account.accountId), c.deletedLocally) << c.name;
        EXPECT_EQ(account.rig.current() == nullptr, c.deletedLocally) << c.name;
        if (c.withoutToken) {
            EXPECT_TRUE(account.rig.gateway.requests().empty());
            EXPECT_NE(log.text().find("account delete refused: server-backed account without a "
                                      "server reauth proof"),
                      std::string::npos);
        }
    }
}

TEST(AccountDeletion, AnUnreadableGatewaySessionStopsTheDeletionBeforeAnythingGoes) {
    ServerAccount account;
    auto& rig = account.rig;
    const auto keychainBefore = rig.failing->storage();
    // The first keychain call of the deletion is the stored session's read.
    rig.failing->failCall(rig.failing->calls() + 1);
    EXPECT_ANY_THROW(account.deleteAccount());
    EXPECT_TRUE(rig.gateway.requests().empty());
    EXPECT_TRUE(rig.identities->account(account.accountId));
    EXPECT_EQ(rig.failing->storage(), keychainBefore);
    EXPECT_NE(rig.current(), nullptr);
}

TEST(AccountDeletion, ALocalAccountNeverContactsTheGatewayAndKeepsAnotherAccountsPointer) {
    AuthServiceRig rig;
    rig.service = rig.makeService(/*withGateway=*/false);
    const auto local =
        rig.signIn(outcomeFor(AuthProviderKind::local, "l-sub", "ada@example.com"))->accountId();
    rig.signIn(outcomeFor(AuthProviderKind::apple, "b-sub", "bob@example.com"));
    rig.service = rig.makeService(/*withGateway=*/true);
    const Result result = Async::blockOn(
        [&] { return rig.service->deleteAccount(local, nullptr, std::string("ignored")); });
    EXPECT_TRUE(rig.gateway.requests().empty());
    EXPECT_EQ(result.keychainSlotsDeleted, 3) << "only the gateway items of a local identity";
    EXPECT_FALSE(result.pointerCleared);
    EXPECT_EQ(rig.pref("active_user_sub"), "b-sub");
    EXPECT_FALSE(rig.identities->account(local));
}

TEST(AccountDeletion, AFailingZoneTeardownLeavesTheAccountForARerunThatCompletes) {
    ServerAccount account;
    auto& rig = account.rig;
    DeletedObservers observers;
    auto teardown = std::make_shared<FlakyZoneTeardown>(1);
    {
        Testing::LogCapture log;
        const Result partial = account.deleteAccount(teardown);
        EXPECT_EQ(partial.identitiesRemoved, 0);
        EXPECT_FALSE(partial.zoneTornDown);
        EXPECT_FALSE(partial.pointerCleared);
        EXPECT_TRUE(rig.identities->account(account.accountId));
        EXPECT_EQ(rig.identities->identities(account.accountId).size(), 2u);
        EXPECT_EQ(observers.posted, 0);
        const std::string text = log.text();
        EXPECT_NE(text.find("account-delete: zone teardown failed; will retry on re-run"),
                  std::string::npos);
        EXPECT_NE(text.find("account-delete PARTIAL \u2014 re-run to converge: 0 identities, 2 "
                            "known, 9 keychain slots, zone=false, dir=true"),
                  std::string::npos)
            << text;
    }
    // The server account is gone already: the gateway now answers not found, which converges.
    const Result complete = account.deleteAccount(teardown);
    EXPECT_TRUE(complete.accountRowExisted);
    EXPECT_TRUE(complete.zoneTornDown);
    EXPECT_EQ(complete.identitiesRemoved, 2);
    EXPECT_FALSE(rig.identities->account(account.accountId));
    EXPECT_EQ(observers.posted, 1);
    const std::string zone = "tembra-" + shortSHA256Hex(account.accountId);
    EXPECT_EQ(teardown->zones(), (std::vector<std::string>{zone, zone}));
    EXPECT_EQ(zone.size(), 23u);
}

TEST(AccountDeletion, UnreadableIdentitiesKeepTheAccountSoARerunStillFindsTheirTokens) {
    ServerAccount account;
    auto& rig = account.rig;
    DeletedObservers observers;
    rig.global->write([](SQLite::Connection& db) {
        db.execute("ALTER TABLE account_identities RENAME TO account_identities_hidden");
    });
    const Result partial = account.deleteAccount();
    EXPECT_TRUE(partial.accountRowExisted);
    EXPECT_EQ(partial.keychainSlotsDeleted, 3) << "only the gateway items were known";
    EXPECT_EQ(observers.posted, 0);
    EXPECT_TRUE(rig.identities->account(account.accountId));

    rig.global->write([](SQLite::Connection& db) {
        db.execute("ALTER TABLE account_identities_hidden RENAME TO account_identities");
    });
    const Result complete = account.deleteAccount();
    EXPECT_EQ(complete.identitiesRemoved, 2);
    EXPECT_EQ(complete.knownAccountsRemoved, 2);
    EXPECT_FALSE(rig.knownAccounts->account("a-sub"));
    EXPECT_FALSE(rig.failing->read(KeychainKey::appleIDToken("a-sub").itemName()));
    EXPECT_FALSE(rig.failing->read(
        KeychainKey::googleToken("g-sub", KeychainKey::GoogleTokenSlot::refresh).itemName()));
    EXPECT_EQ(observers.posted, 1);
}

TEST(AccountNotifier, PostsEachTimeOnItsOwnCentreOnly) {
    NotificationCenter privateCenter;
    int onPrivate = 0;
    int onDefault = 0;
    privateCenter.addObserver(std::string(accountDeletedNotification), nullptr,
                              [&](const Notification&) { ++onPrivate; });
    const auto token = NotificationCenter::defaultCenter().addObserver(
        std::string(accountDeletedNotification), nullptr,
        [&](const Notification&) { ++onDefault; });
    const DefaultAccountNotifier notifier(privateCenter);
    notifier.post(accountDeletedNotification);
    notifier.post(accountDeletedNotification);
    DefaultAccountNotifier(NotificationCenter::defaultCenter()).post(accountDeletedNotification);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(onPrivate, 2);
    EXPECT_EQ(onDefault, 1);
}

// Two Apple accounts on this device, the second one signed in.
struct TwoAccounts {
    TwoAccounts() {
        rig.service = rig.makeService(/*withGateway=*/false);
        first = rig.signIn(outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com", "Ada"))
                    ->accountId();
        second = rig.signIn(outcomeFor(AuthProviderKind::apple, "b-sub", "bob@example.com"))
                     ->accountId();
    }
    AuthServiceRig rig;
    std::string first;
    std::string second;
};

TEST(AccountSwitching, MountsTheOtherAccountWithTheLockStateItIsGiven) {
    TwoAccounts accounts;
    auto& rig = accounts.rig;
    auto lock = std::make_shared<LockState>(/*isLocked=*/true);
    Testing::LogCapture log;
    const auto outcome =
        Async::blockOn([&] { return rig.service->switchActive(accounts.first, lock); });
    ASSERT_TRUE(outcome.session);
    EXPECT_EQ(outcome.session->accountId(), accounts.first);
    EXPECT_EQ(outcome.session->lockState(), lock);
    EXPECT_FALSE(outcome.session->createdAccount());
    EXPECT_EQ(rig.current(), outcome.session);
    EXPECT_EQ(rig.pref("active_user_sub"), "a-sub");
    EXPECT_EQ(rig.pref("active_auth_provider"), "apple");
    EXPECT_NE(log.text().find("switch-active committed provider=apple"), std::string::npos);

    IdentityContext identity{accounts.first, "a-sub",     "a-sub", "apple",
                             "device-1",     "install-1", "owner"};
    auto pool = Async::blockOn([&] { return rig.manager->accountPool(identity); });
    const auto rows = pool->read([](SQLite::Connection& db) {
        return db.fetchAll("SELECT event FROM auth_sessions ORDER BY id");
    });
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().text("event"), "restore");
}

TEST(AccountSwitching, AFailedCheckLeavesSessionAndPointerAsTheyWere) {
    TwoAccounts accounts;
    auto& rig = accounts.rig;
    const auto before = rig.current();
    rig.appleState->state = AppleCredentialState::revoked;
    EXPECT_TRUE(tembraErrorOf([&] {
        Async::blockOn([&] { return rig.service->switchActive(accounts.first, nullptr); });
    }));
    EXPECT_EQ(rig.current(), before);
    EXPECT_EQ(rig.pref("active_user_sub"), "b-sub");

    rig.appleState->state = AppleCredentialState::authorized;
    rig.knownAccounts->delete_("a-sub");
    EXPECT_EQ(
        tembraErrorOf([&] {
            Async::blockOn([&] { return rig.service->switchActive(accounts.first, nullptr); });
        }),
        authError(Auth::invalidCredentials));
    EXPECT_EQ(rig.current(), before);
}

TEST(AccountSwitching, TargetsTheOldestIdentityWhenThePrimaryHasNone) {
    TwoAccounts accounts;
    auto& rig = accounts.rig;
    rig.identities->link("google", "g-sub", "ada@example.com", true, accounts.first);
    rig.global->write([&](SQLite::Connection& db) {
        db.execute("UPDATE accounts SET primary_user_sub = 'gone' WHERE account_id = ?",
                   {accounts.first});
    });
    const auto target = rig.service->resolveSwitchTarget(accounts.first);
    EXPECT_EQ(target.provider, AuthProviderKind::apple);
    EXPECT_EQ(target.principal, (Principal{"a-sub", "Ada", "ada@example.com", "owner"}));

    EXPECT_EQ(rig.service->nextAccountId(accounts.second), accounts.first);
    EXPECT_EQ(rig.service->nextAccountId(accounts.first), accounts.second);
    EXPECT_EQ(rig.service->nextAccountId("nobody"), accounts.second);
}

TEST(WelcomeHandoff, OpensOncePerAccount) {
    AuthServiceRig rig;
    rig.service = rig.makeService(/*withGateway=*/false);
    const auto accountId =
        rig.signIn(outcomeFor(AuthProviderKind::apple, "a-sub", "ada@example.com"))->accountId();
    auto take = [&] {
        return Async::blockOn([&] { return rig.service->takeWelcomeHandoffAccount(); });
    };
    EXPECT_EQ(take(), std::nullopt) << "never armed";
    rig.service->armWelcomeHandoff(accountId);
    EXPECT_EQ(rig.pref("welcome_handoff_armed." + accountId), "1");
    EXPECT_EQ(take(), accountId);
    EXPECT_EQ(rig.pref("welcome_handoff_armed." + accountId), "");
    EXPECT_EQ(take(), std::nullopt) << "retired before anything is opened";
}

TEST(WelcomeHandoff, OnlyHttpsAddressesOnTheProductsHostAreOpened) {
    const auto site = URL::parse("https://staging.example:8443");
    struct Case {
        std::string address;
        std::optional<URL> siteOverride;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://tembra.ai/welcome?t=1#top", std::nullopt, "https://tembra.ai/welcome?t=1#top"},
        {"HTTPS://TemBra.AI/welcome", std::nullopt,
         URL::parse("HTTPS://TemBra.AI/welcome")->string()},
        {"http://tembra.ai/welcome", std::nullopt, std::nullopt},
        {"https://user:pw@tembra.ai/welcome", std::nullopt, std::nullopt},
        {"https://tembra.ai:443/welcome", std::nullopt, std::nullopt},
        {"https://tembra.ai.evil.example/welcome", std::nullopt, std::nullopt},
        {"https://tembra.ai/welcome?t=1", site, "https://staging.example:8443/welcome?t=1"},
        {"https://tembra.ai/welcome", URL::parse("http://staging.example"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto address = URL::parse(c.address);
        ASSERT_TRUE(address) << c.address;
        const auto validated = WelcomeHandoff::validatedAddress(*address, c.siteOverride);
        EXPECT_EQ(validated ? std::optional(validated->string()) : std::nullopt, c.expected)
            << c.address;
    }
    // A deployment's own site replaces the product's.
    const auto own = URL::parse("https://Notes.Example.org/welcome");
    EXPECT_TRUE(WelcomeHandoff::validatedAddress(*own, std::nullopt, "notes.example.org"));
    EXPECT_FALSE(WelcomeHandoff::validatedAddress(*URL::parse("https://tembra.ai/welcome"),
                                                  std::nullopt, "notes.example.org"));
    for (const auto outcome : {WelcomeHandoff::Outcome::nothingToHandOff,
                               WelcomeHandoff::Outcome::notOpened, WelcomeHandoff::Outcome::failed})
        EXPECT_EQ(welcomeHandoffOutcomeFromRawValue(rawValue(outcome)), outcome);
    EXPECT_EQ(rawValue(WelcomeHandoff::Outcome::notOpened), "not_opened");
    EXPECT_EQ(welcomeHandoffOutcomeFromRawValue("opened?"), std::nullopt);
}

TEST(WelcomeHandoff, RetriesOnceAfterFiveVirtualSeconds) {
    Async::ManualClock clock;
    std::atomic<int> requests{0};
    std::atomic<int> opened{0};
    WelcomeHandoff handoff;
    handoff.clock = &clock;
    handoff.request = [&]() -> Async::Task<std::optional<URL>> {
        if (++requests == 1)
            throw TembraError(TembraError::Auth::networkFailed);
        co_return URL::parse("https://tembra.ai/welcome");
    };
    handoff.open = [&](URL) -> Async::Task<bool> {
        ++opened;
        co_return true;
    };
    auto run = Async::spawn(Async::ThreadPool::shared(), [&] { return handoff.run(); });
    clock.waitForPendingTimers(1);
    EXPECT_EQ(requests, 1);
    clock.advance(std::chrono::seconds(4));
    EXPECT_EQ(requests, 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(run.get(), WelcomeHandoff::Outcome::opened);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(opened, 1);

    requests = 0;
    handoff.request = [&]() -> Async::Task<std::optional<URL>> {
        ++requests;
        throw TembraError(TembraError::Auth::networkFailed);
        co_return std::nullopt;
    };
    auto failing = Async::spawn(Async::ThreadPool::shared(), [&] { return handoff.run(); });
    clock.waitForPendingTimers(1);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(failing.get(), WelcomeHandoff::Outcome::failed);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(opened, 1);
}

}  // namespace auth_service_accounts_test
}  // namespace TembraCore
