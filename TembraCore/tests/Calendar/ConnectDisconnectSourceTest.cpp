#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Auth/SignOutDelegating.h"
#include "TembraCore/Calendar/ConnectSourceService.h"
#include "TembraCore/Calendar/DisconnectSourceService.h"
#include "TembraCore/Calendar/TokenRevoking.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Calendar/CalendarSourcesTestSupport.h"
#include "TembraCore/tests/Support/FakeGoogleCalendar.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace connect_disconnect_source_test {

using namespace TembraCore;
using CalendarSourcesTesting::Notice;
using CalendarSourcesTesting::ScriptedPasses;
namespace fs = std::filesystem;

const std::string signedIn = "google-sub-self";
const std::string other = "google-sub-other";
const std::string changed = "tembra.connectedAccountsChanged";

class ScriptedConsent final : public SourceConsentProviding {
  public:
    std::optional<ConnectedSourceRegistration> registration;  // none: the scope is declined
    Async::Task<SourceConsentResult> requestConsent() override {
        if (!registration)
            throw TembraError(TembraError::Auth::InsufficientScope{{"calendar.readonly"}, {}});
        co_return SourceConsentResult{*registration, "access-token"};
    }
};

class CountingSignOut final : public SignOutDelegating {
  public:
    std::atomic<int> calls{0};
    Async::Task<void> signOut() override {
        ++calls;
        co_return;
    }
};

struct SourcesRig {
    CalendarSourcesTesting::AccountFiles files;
    std::shared_ptr<std::atomic<bool>> available = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<CalendarSyncCoordinator> coordinator =
        CalendarSourcesTesting::makeCoordinator(nullptr, available);
    std::shared_ptr<ScriptedPasses> passes = std::make_shared<ScriptedPasses>();
    std::shared_ptr<ScriptedConsent> consent = std::make_shared<ScriptedConsent>();
    ConnectSourceService connector{
        consent,
        files.accounts,
        files.sources,
        coordinator,
        [this](std::string, std::shared_ptr<CalendarEventRepository>)
            -> Async::Task<std::shared_ptr<CalendarSyncing>> { co_return passes; },
        files.notifier};

    Testing::FakeGoogleCalendar google;
    std::shared_ptr<InMemoryKeychainManager> keychain = std::make_shared<InMemoryKeychainManager>();
    std::shared_ptr<CountingSignOut> signOut = std::make_shared<CountingSignOut>();
    std::optional<std::string> accessToken = "access-1";

    DisconnectSourceService disconnector() {
        DisconnectSourceService::Dependencies d;
        d.activeUserSub = signedIn;
        d.signOut = signOut;
        d.accounts = files.accounts;
        d.mirrorEvents = files.mirror;
        d.coverage = files.coverage;
        d.sources = files.sources;
        d.coordinator = coordinator;
        d.revoker = std::make_shared<GoogleTokenRevoker>(
            std::make_shared<Testing::HttplibTestClient>(), google.endpoint() + "/revoke");
        d.accessTokenForRevoke = [this](std::string) -> Async::Task<std::optional<std::string>> {
            co_return accessToken;
        };
        d.notifier = files.notifier;
        d.keychain = keychain;
        return DisconnectSourceService(std::move(d));
    }

    ConnectSourceService::Result connect(CalendarSourceProvider provider) {
        consent->registration =
            ConnectedSourceRegistration{other, "ada@example.com", "calendar.readonly", provider};
        return Async::blockOn([this] { return connector.connect(); });
    }
    DisconnectSourceService::Result disconnect(const std::string& sourceSub) {
        DisconnectSourceService service = disconnector();
        return Async::blockOn([&] { return service.disconnect(sourceSub); });
    }
    void storeTokens(const std::string& sourceSub) {
        using Slot = KeychainKey::GoogleTokenSlot;
        keychain->set("refresh-1", KeychainKey::googleToken(sourceSub, Slot::refresh));
        keychain->set("access-1", KeychainKey::googleToken(sourceSub, Slot::access));
    }
    bool hasAnyToken(const std::string& sourceSub) {
        using Slot = KeychainKey::GoogleTokenSlot;
        for (const Slot slot : {Slot::refresh, Slot::access, Slot::id, Slot::expiresAt}) {
            if (keychain->read(KeychainKey::googleToken(sourceSub, slot)))
                return true;
        }
        return false;
    }
    std::int64_t mirrorRows(const std::string& sourceSub) const {
        return files.count("SELECT COUNT(*) FROM calendar_events WHERE source_sub = ?", sourceSub);
    }
};

}  // namespace connect_disconnect_source_test

TEST(ConnectSourceService, ConnectingStoresTheRowAndCacheAndRunsTheFirstPass) {
    using namespace connect_disconnect_source_test;
    const struct {
        CalendarSourceProvider provider;
        const char* stored;
    } cases[] = {{CalendarSourceProvider::google, "google"},
                 {CalendarSourceProvider::apple, "apple"}};
    for (const auto& c : cases) {
        SourcesRig rig;
        const auto result = rig.connect(c.provider);
        EXPECT_EQ(result, (ConnectSourceService::Result{
                              ConnectSourceService::Result::Kind::connected, other}));
        const auto row = rig.files.accounts->account(other);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->provider, c.stored);
        EXPECT_EQ(row->status, "active");
        EXPECT_EQ(row->visibility, "visible");
        EXPECT_EQ(row->scopes, "calendar.readonly");
        EXPECT_TRUE(row->createdAtMs.has_value());
        EXPECT_TRUE(fs::exists(rig.files.cacheFile(other)));
        EXPECT_EQ(rig.passes->passes, 1);
        EXPECT_EQ(Async::blockOn([&] { return rig.coordinator->registeredSourceSubs(); }),
                  std::vector<std::string>{other});
        EXPECT_EQ(rig.files.notifier->notices(), (std::vector<Notice>{{changed, other}}));
    }
}

TEST(ConnectSourceService, ADeclinedScopeWritesNothingAndASuspendedDatabaseOnlySkipsThePass) {
    using namespace connect_disconnect_source_test;
    {
        SourcesRig rig;
        Testing::LogCapture logs;
        rig.consent->registration.reset();
        const auto result = Async::blockOn([&] { return rig.connector.connect(); });
        EXPECT_EQ(result.kind, ConnectSourceService::Result::Kind::scopeDeclined);
        EXPECT_TRUE(rig.files.accounts->all().empty());
        EXPECT_FALSE(fs::exists(rig.files.cacheFile(other)));
        EXPECT_TRUE(rig.files.notifier->notices().empty());
        EXPECT_NE(logs.text().find("required calendar scope declined; nothing written"),
                  std::string::npos);
    }
    {
        SourcesRig rig;
        rig.available->store(false);
        EXPECT_EQ(rig.connect(CalendarSourceProvider::google).kind,
                  ConnectSourceService::Result::Kind::connected);
        EXPECT_TRUE(rig.files.accounts->account(other));
        EXPECT_EQ(rig.passes->passes, 0);
    }
}

TEST(DisconnectSourceService, TearsDownEverythingOfTheSourceAndRevokesItsToken) {
    using namespace connect_disconnect_source_test;
    SourcesRig rig;
    rig.connect(CalendarSourceProvider::google);
    rig.storeTokens(other);
    rig.files.addMirrorEvent(other, "evt-1");
    rig.files.addMirrorEvent("kept-sub", "evt-2");
    rig.files.coverage->recordCoverage(other, 0, 1'000);
    const fs::path cache = rig.files.cacheFile(other);

    const auto result = rig.disconnect(other);
    EXPECT_EQ(result, (DisconnectSourceService::Result{
                          DisconnectSourceService::Result::Kind::disconnected, other}));
    EXPECT_EQ(rig.google.revokedTokens(), std::vector<std::string>{"access-1"});
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(cache.string() + suffix)) << suffix;
    EXPECT_FALSE(rig.files.accounts->account(other));
    EXPECT_EQ(rig.mirrorRows(other), 0);
    EXPECT_EQ(rig.mirrorRows("kept-sub"), 1);
    EXPECT_TRUE(rig.files.coverage->coverage(other).intervals.empty());
    EXPECT_FALSE(rig.hasAnyToken(other));
    EXPECT_TRUE(Async::blockOn([&] { return rig.coordinator->registeredSourceSubs(); }).empty());
    EXPECT_EQ(rig.files.notifier->notices(),
              (std::vector<Notice>{{changed, other}, {changed, other}}));
}

TEST(DisconnectSourceService, RevokesTheStoredRefreshTokenWithoutAnAccessTokenAndGoesOnAfterA400) {
    using namespace connect_disconnect_source_test;
    {
        SourcesRig rig;
        rig.connect(CalendarSourceProvider::google);
        rig.storeTokens(other);
        rig.accessToken.reset();
        EXPECT_EQ(rig.disconnect(other).kind, DisconnectSourceService::Result::Kind::disconnected);
        EXPECT_EQ(rig.google.revokedTokens(), std::vector<std::string>{"refresh-1"});
        EXPECT_FALSE(rig.hasAnyToken(other));
    }
    {
        SourcesRig rig;
        Testing::LogCapture logs;
        rig.connect(CalendarSourceProvider::google);
        rig.google.script({400, {}, R"({"error":"invalid_token"})"});
        EXPECT_EQ(rig.disconnect(other).kind, DisconnectSourceService::Result::Kind::disconnected);
        EXPECT_FALSE(rig.files.accounts->account(other));
        EXPECT_NE(logs.text().find("source token revoke returned non-2xx; proceeding with local "
                                   "teardown"),
                  std::string::npos);
        ASSERT_EQ(rig.google.requests().size(), 1u);
        EXPECT_EQ(rig.google.requests()[0].body, "token=access-1");
    }
    {
        SourcesRig rig;  // no token anywhere: nothing is sent
        rig.connect(CalendarSourceProvider::google);
        rig.accessToken.reset();
        EXPECT_EQ(rig.disconnect(other).kind, DisconnectSourceService::Result::Kind::disconnected);
        EXPECT_TRUE(rig.google.requests().empty());
    }
}

TEST(DisconnectSourceService, TheSignInSourceSignsOutInstead) {
    using namespace connect_disconnect_source_test;
    SourcesRig rig;
    rig.files.accounts->upsert(ConnectedAccount::make(signedIn, std::nullopt, std::nullopt));
    EXPECT_EQ(rig.disconnect(signedIn).kind, DisconnectSourceService::Result::Kind::signedOut);
    EXPECT_EQ(rig.signOut->calls, 1);
    EXPECT_TRUE(rig.files.accounts->account(signedIn));
    EXPECT_TRUE(rig.google.requests().empty());
}

TEST(DisconnectSourceService, ADisconnectDuringASlowPassLeavesNoRowOfTheSource) {
    using namespace connect_disconnect_source_test;
    SourcesRig rig;
    rig.connect(CalendarSourceProvider::google);
    // The next pass is held, then writes a mirror row as a pass that was mid-apply would.
    rig.passes->held = true;
    rig.passes->onPass = [&rig] { rig.files.addMirrorEvent(other, "late-event"); };
    auto pass =
        Async::spawn(Async::ThreadPool::shared(), [&] { return rig.coordinator->tick(other); });
    rig.passes->gate.waitForPendingTimers(1);

    DisconnectSourceService service = rig.disconnector();
    auto disconnecting =
        Async::spawn(Async::ThreadPool::shared(), [&] { return service.disconnect(other); });
    // Once the source is unregistered the disconnect is waiting for the pass; release it then,
    // so its late write lands before the teardown.
    while (!Async::blockOn([&] { return rig.coordinator->registeredSourceSubs(); }).empty())
        std::this_thread::yield();
    EXPECT_FALSE(disconnecting.isFinished());
    rig.passes->release();
    EXPECT_EQ(disconnecting.get().kind, DisconnectSourceService::Result::Kind::disconnected);
    pass.get();
    EXPECT_EQ(rig.mirrorRows(other), 0);
    EXPECT_FALSE(rig.files.accounts->account(other));
}
