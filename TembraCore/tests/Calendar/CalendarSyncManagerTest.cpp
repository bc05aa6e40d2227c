#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/CalendarDefaultsSyncService.h"
#include "TembraCore/Calendar/CalendarSyncManager.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/tests/Calendar/CalendarSyncTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace calendar_sync_manager_test {

using namespace TembraCore;
using namespace TembraCore::CalendarSyncTesting;

const std::string source = "google-sub-7";
constexpr std::int64_t clockMs = 1'780'000'000'000;

// Default reminders that report a scripted outcome.
class ScriptedDefaults final : public CalendarDefaultsSyncing {
  public:
    bool updated = false;
    bool fails = false;
    std::atomic<int> calls = 0;

    Async::Task<bool> refreshDefaultReminders() override {
        ++calls;
        if (fails)
            throw CalendarClientError(CalendarClientError::Kind::transientExhausted);
        co_return updated;
    }
};

struct SyncManagerHarness {
    SourceAndMirror stores;
    RecordedNotifications notifications;
    std::shared_ptr<ScriptedFetcher> fetcher = std::make_shared<ScriptedFetcher>();
    std::shared_ptr<ScriptedDefaults> defaults = std::make_shared<ScriptedDefaults>();

    std::shared_ptr<CalendarSyncManager> manager(bool withDefaults = true) {
        return std::make_shared<CalendarSyncManager>(
            source, fetcher, stores.sourceEvents, stores.syncState, stores.mirrorEvents,
            notifications.notifier(), [] { return clockMs; },
            withDefaults ? std::shared_ptr<CalendarDefaultsSyncing>(defaults) : nullptr);
    }
    CalendarSyncPassResult sync(const std::shared_ptr<CalendarSyncManager>& syncing) {
        return Async::blockOn([syncing] { return syncing->syncOnce(); });
    }
    std::optional<CalendarSyncState> state() { return stores.syncState->state(source); }
};

// The stage of the pass error a call throws, or nothing when it throws something else.
template <class Call>
std::optional<CalendarSyncStage> failedStage(Call call) {
    try {
        call();
    } catch (const CalendarSyncPassError& error) {
        return error.stage();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace calendar_sync_manager_test

TEST(CalendarSyncStage, RawTextsRoundTrip) {
    using namespace calendar_sync_manager_test;
    for (const auto& [stage, raw] : std::vector<std::pair<CalendarSyncStage, std::string>>{
             {CalendarSyncStage::cursorRead, "cursor-read"},
             {CalendarSyncStage::fetch, "fetch"},
             {CalendarSyncStage::apply, "apply"},
             {CalendarSyncStage::cursorPersist, "cursor-persist"},
             {CalendarSyncStage::unattributed, "unattributed"}}) {
        EXPECT_EQ(rawValue(stage), raw);
        EXPECT_EQ(calendarSyncStageFromRawValue(raw), stage);
    }
    EXPECT_EQ(calendarSyncStageFromRawValue("cursorRead"), std::nullopt);
    EXPECT_EQ(rawValue(CalendarSyncMode::full), "full");
    EXPECT_EQ(rawValue(CalendarSyncMode::incremental), "incremental");
}

TEST(CalendarSyncManager, AFirstPassIsFullThenLaterPassesCarryTheToken) {
    using namespace calendar_sync_manager_test;
    SyncManagerHarness harness;
    Testing::LogCapture logs;
    auto manager = harness.manager();
    harness.fetcher->answer(changes({remoteEvent("a", 1000), remoteEvent("b", 2000)}, "t1"));
    EXPECT_EQ(harness.sync(manager),
              (CalendarSyncPassResult{CalendarSyncMode::full, 2, std::string("t1")}));
    EXPECT_EQ(harness.state()->syncToken, "t1");
    EXPECT_EQ(harness.state()->lastFullSyncAtMs, clockMs);
    EXPECT_EQ(harness.notifications.completed(), std::vector<std::string>{source});
    EXPECT_EQ(harness.stores.mirrorEvents->countEvents(source), 2);

    // No server change: same token, nothing written, nothing posted, the row's time refreshed.
    const auto before = harness.state();
    harness.fetcher->answer(changes({remoteEvent("a", 1000)}, "t1"));
    EXPECT_EQ(harness.sync(manager),
              (CalendarSyncPassResult{CalendarSyncMode::incremental, 1, std::string("t1")}));
    EXPECT_EQ(harness.notifications.completed().size(), 1u);
    EXPECT_EQ(harness.state()->lastFullSyncAtMs, clockMs);
    EXPECT_GE(harness.state()->updatedAtMs, before->updatedAtMs);

    // A result without a token keeps the stored one; a cancellation leaves both stores.
    harness.fetcher->answer(changes({cancelledEvent("b")}));
    EXPECT_EQ(harness.sync(manager).newSyncToken, std::nullopt);
    EXPECT_EQ(harness.state()->syncToken, "t1");
    EXPECT_EQ(harness.notifications.completed().size(), 2u);
    EXPECT_FALSE(harness.stores.mirrorEvents->event(source, "b"));
    EXPECT_FALSE(harness.stores.sourceEvents->event(source, "b"));

    EXPECT_EQ(harness.fetcher->tokens(),
              (std::vector<std::optional<std::string>>{std::nullopt, "t1", "t1"}));
    const auto text = logs.text();
    EXPECT_NE(text.find("calendar sync pass complete [mode=full, fetched=2, changed=2]"),
              std::string::npos);
    EXPECT_NE(text.find("calendar sync pass complete [mode=incremental, fetched=1, changed=0]"),
              std::string::npos);
    EXPECT_NE(text.find("calendar sync removed 1 cancelled/deleted event(s)"), std::string::npos);
    EXPECT_EQ(text.find(source), std::string::npos);
}

TEST(CalendarSyncManager, AnExpiredTokenIsDroppedOnceAndThePassRunsFull) {
    using namespace calendar_sync_manager_test;
    SyncManagerHarness harness;
    Testing::LogCapture logs;
    auto manager = harness.manager();
    harness.stores.syncState->insert({source, "old", 5, std::nullopt});
    harness.fetcher->fail(CalendarClientError(CalendarClientError::Kind::syncTokenExpired));
    harness.fetcher->answer(changes({remoteEvent("a", 1000)}, "fresh"));

    EXPECT_EQ(harness.sync(manager),
              (CalendarSyncPassResult{CalendarSyncMode::full, 1, std::string("fresh")}));
    EXPECT_EQ(harness.fetcher->tokens(),
              (std::vector<std::optional<std::string>>{"old", std::nullopt}));
    EXPECT_EQ(harness.state()->syncToken, "fresh");
    EXPECT_EQ(harness.state()->lastFullSyncAtMs, clockMs);
    const auto text = logs.text();
    const std::string line = "calendar sync token expired; dropping + re-running full";
    ASSERT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

TEST(CalendarSyncManager, AnExpiryOfTheFullRerunIsThrownBareAndLeavesTheTokenCleared) {
    using namespace calendar_sync_manager_test;
    SyncManagerHarness harness;
    auto manager = harness.manager();
    harness.stores.syncState->insert({source, "old", 5, std::nullopt});
    harness.fetcher->fail(CalendarClientError(CalendarClientError::Kind::syncTokenExpired));
    harness.fetcher->fail(CalendarClientError(CalendarClientError::Kind::syncTokenExpired));
    try {
        harness.sync(manager);
        FAIL() << "the pass succeeded";
    } catch (const CalendarClientError& error) {
        EXPECT_EQ(error.kind(), CalendarClientError::Kind::syncTokenExpired);
    }
    EXPECT_EQ(harness.state()->syncToken, std::nullopt);
    EXPECT_EQ(harness.state()->lastFullSyncAtMs, std::nullopt);
}

TEST(CalendarSyncManager, FailuresCarryTheirStageAndKeepTheStoredToken) {
    using namespace calendar_sync_manager_test;
    SyncManagerHarness harness;
    auto manager = harness.manager();
    harness.stores.syncState->insert({source, "t1", 5, std::nullopt});

    harness.fetcher->fail(CalendarClientError(CalendarClientError::Kind::scopeMissing));
    try {
        harness.sync(manager);
        FAIL() << "the pass succeeded";
    } catch (const CalendarSyncPassError& error) {
        EXPECT_EQ(error.stage(), CalendarSyncStage::fetch);
        try {
            std::rethrow_exception(error.underlying());
        } catch (const CalendarClientError& underlying) {
            EXPECT_EQ(underlying.kind(), CalendarClientError::Kind::scopeMissing);
        }
    }

    harness.stores.account.execute("DROP TABLE calendar_events");
    harness.fetcher->answer(changes({remoteEvent("a", 1000)}, "t2"));
    EXPECT_EQ(failedStage([&] { harness.sync(manager); }), CalendarSyncStage::apply);
    EXPECT_EQ(harness.state()->syncToken, "t1");
    EXPECT_TRUE(harness.notifications.completed().empty());

    harness.stores.cache.execute("DROP TABLE calendar_sync_state");
    EXPECT_EQ(failedStage([&] { harness.sync(manager); }), CalendarSyncStage::cursorRead);
}

TEST(CalendarSyncManager, AFailedCursorWriteIsACursorPersistFailure) {
    using namespace calendar_sync_manager_test;
    SyncManagerHarness harness;
    auto manager = harness.manager();
    harness.stores.cache.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON calendar_sync_state BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END");
    harness.fetcher->answer(changes({remoteEvent("a", 1000)}, "t1"));
    EXPECT_EQ(failedStage([&] { harness.sync(manager); }), CalendarSyncStage::cursorPersist);
    // The events were applied; the next pass finds them unchanged.
    EXPECT_EQ(harness.stores.mirrorEvents->countEvents(source), 1);
}

TEST(CalendarSyncManager, DefaultRemindersCountAsAChangeAndTheirFailureDoesNotFailThePass) {
    using namespace calendar_sync_manager_test;
    SyncManagerHarness harness;
    Testing::LogCapture logs;
    auto manager = harness.manager();
    harness.stores.syncState->insert({source, "t1", 5, std::nullopt});

    harness.defaults->updated = true;
    harness.fetcher->answer(changes({}, "t1"));
    harness.sync(manager);
    EXPECT_EQ(harness.notifications.completed().size(), 1u);

    harness.defaults->updated = false;
    harness.defaults->fails = true;
    harness.fetcher->answer(changes({}, "t1"));
    EXPECT_EQ(harness.sync(manager).mode, CalendarSyncMode::incremental);
    EXPECT_EQ(harness.notifications.completed().size(), 1u);

    const auto text = logs.text();
    EXPECT_NE(text.find("[mode=incremental, fetched=0, changed=1]"), std::string::npos);
    EXPECT_NE(text.find("calendar default-reminders refresh failed; will retry next pass"),
              std::string::npos);
}

TEST(CalendarSyncManager, ALocalSourceRunsWithoutDefaults) {
    using namespace calendar_sync_manager_test;
    SyncManagerHarness harness;
    auto manager = harness.manager(/*withDefaults=*/false);
    auto result = changes({remoteEvent("a", 1000)});
    result.isFullWindowSnapshot = true;
    result.windowFromMs = 0;
    result.windowToMs = 10'000;
    harness.fetcher->answer(result);
    EXPECT_EQ(harness.sync(manager),
              (CalendarSyncPassResult{CalendarSyncMode::full, 1, std::nullopt}));
    EXPECT_EQ(harness.defaults->calls.load(), 0);
    EXPECT_EQ(harness.state()->syncToken, std::nullopt);

    // The next snapshot no longer lists the event: the window purge removes it from both stores.
    harness.fetcher->answer([&] {
        auto empty = result;
        empty.events.clear();
        return empty;
    }());
    harness.sync(manager);
    EXPECT_EQ(harness.stores.mirrorEvents->countEvents(source), 0);
    EXPECT_EQ(harness.notifications.completed().size(), 2u);
}
