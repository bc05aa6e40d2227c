#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarDefaultsSyncService.h"
#include "TembraCore/Calendar/CalendarSyncManager.h"
#include "TembraCore/Calendar/GoogleCalendarClient.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/tests/Calendar/CalendarSyncTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/GoogleCalendarClientRig.h"
#include "TembraCore/tests/Support/ReplayServer.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace calendar_sync_end_to_end_test {

using namespace TembraCore;
using Testing::FakeGoogleCalendar;
namespace fs = std::filesystem;

const std::string fixtures = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/calendar/";
const std::string source = Testing::GoogleCalendarClientRig::sourceSub;
constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t july1st2017Ms = 1'498'867'200'000;  // 2017-07-01T00:00:00Z
constexpr std::int64_t june1st2017Ms = july1st2017Ms - 30 * dayMs;
constexpr std::int64_t september1st2017Ms = july1st2017Ms + 62 * dayMs;
// Where the weekly meeting at 09:00 US/Central (UTC-5 in summer) lands, by its date.
constexpr std::int64_t nineAmCentral(std::int64_t daysFromJuly1st) {
    return july1st2017Ms + daysFromJuly1st * dayMs + 14 * 3'600'000;
}

// One Google source of a signed-in account, end to end: the Google client over the loopback fake
// on virtual time, the source's cache through the source database manager, the account file's
// mirror and connected-account row, and the sync manager over them.
struct GoogleSource {
    Testing::GoogleCalendarClientRig rig{std::make_shared<Testing::HttplibTestClient>(),
                                         july1st2017Ms};
    Testing::TemporaryFolder folder;
    std::shared_ptr<DatabaseManager> databases =
        std::make_shared<DatabaseManager>(std::make_shared<Testing::FolderHost>(folder.path()));
    IdentityContext identity{"account-1", "user-1",    "user-1", "google",
                             "device-1",  "install-1", "owner"};
    std::shared_ptr<SourceDatabaseManager> sources =
        std::make_shared<SourceDatabaseManager>(databases, identity);
    SourceRepositories cache = Async::blockOn([this] { return sources->repositories(source); });
    std::shared_ptr<SQLite::Pool> accountPool =
        Async::blockOn([this] { return databases->accountPool(identity); });
    std::shared_ptr<CalendarEventRepository> mirror = std::make_shared<CalendarEventRepository>(
        accountPool, identity, std::make_shared<PermissiveLoggingPolicy>(), false,
        RepositoryTelemetry());
    std::shared_ptr<ConnectedAccountRepository> accounts =
        std::make_shared<ConnectedAccountRepository>(accountPool, identity,
                                                     std::make_shared<PermissiveLoggingPolicy>(),
                                                     false, RepositoryTelemetry());
    std::shared_ptr<GoogleCalendarClient> client =
        std::make_shared<GoogleCalendarClient>(rig.configuration());
    CalendarSyncTesting::RecordedNotifications notifications;
    std::shared_ptr<CalendarSyncManager> manager;

    GoogleSource() {
        rig.google.loadICalendar("primary", fixtures + "example_rrule.ics", june1st2017Ms,
                                 september1st2017Ms);
        rig.google.loadICalendar("primary", fixtures + "test7.ics", june1st2017Ms,
                                 september1st2017Ms);
        rig.google.setDefaultReminders("primary", {{{"method", "popup"}, {"minutes", 10}}});
        accounts->upsert(ConnectedAccount::make(source, "ada@example.com", std::nullopt));
        auto wall = rig.clock;
        manager = std::make_shared<CalendarSyncManager>(
            source, client, cache.events, cache.syncState, mirror, notifications.notifier(),
            [wall] { return wall->now(); },
            std::make_shared<CalendarDefaultsSyncService>(client, accounts, source));
    }

    CalendarSyncPassResult sync() {
        return Async::blockOn([this] { return manager->syncOnce(); });
    }
    std::optional<CalendarSyncStage> failedStage() {
        try {
            sync();
        } catch (const CalendarSyncPassError& error) {
            return error.stage();
        }
        return std::nullopt;
    }
    std::optional<CalendarSyncState> state() { return cache.syncState->state(source); }
    void executeOnAccount(const std::string& sql) {
        accountPool->write([&](SQLite::Connection& db) { db.execute(sql); });
    }
    // The queries of the events-list requests since the last call.
    std::vector<std::map<std::string, std::string>> eventQueries() {
        std::vector<std::map<std::string, std::string>> queries;
        for (const auto& request : rig.google.requests()) {
            if (request.target.find("/events") != std::string::npos)
                queries.push_back(FakeGoogleCalendar::queryItems(request));
        }
        rig.google.clearRequests();
        return queries;
    }
};

// The rows of one store that start at an instant.
std::vector<CalendarEvent> startingAt(CalendarEventRepository& store, std::int64_t startMs) {
    auto events = store.events(startMs, startMs + 1);
    std::erase_if(events, [&](const CalendarEvent& event) { return event.startsAtMs != startMs; });
    return events;
}

std::int64_t rowCount(CalendarEventRepository& store) {
    return store.countEvents(source);
}

std::optional<std::string> titleOf(CalendarEventRepository& store, const std::string& id) {
    const auto event = store.event(source, id);
    return event ? event->title : std::nullopt;
}

}  // namespace calendar_sync_end_to_end_test

TEST(CalendarSyncEndToEnd, AFirstPassStoresTheOccurrencesAtLibicalsInstants) {
    using namespace calendar_sync_end_to_end_test;
    GoogleSource google;
    const auto result = google.sync();
    EXPECT_EQ(result.mode, CalendarSyncMode::full);

    // The cache is its own file, named by the hashed subject below the account's folder.
    const fs::path cacheFile = google.folder.path() / "Tembra" / "accounts" /
                               shortSHA256Hex("account-1") / "sources" /
                               (shortSHA256Hex(source) + ".sqlite");
    EXPECT_EQ(google.cache.events->pool()->path(), cacheFile);
    EXPECT_TRUE(fs::exists(cacheFile));

    // Both stores hold exactly the fake's occurrences that overlap the 14/30-day window.
    const std::int64_t windowFrom = july1st2017Ms - 14 * dayMs;
    const std::int64_t windowTo = july1st2017Ms + 30 * dayMs;
    std::int64_t expected = 0;
    for (const auto& served : google.rig.google.events("primary")) {
        if (served.isCancelled || served.endMs <= windowFrom || served.startMs >= windowTo)
            continue;
        ++expected;
        for (auto* store : {google.cache.events.get(), google.mirror.get()}) {
            const auto stored = store->event(source, served.id);
            ASSERT_TRUE(stored) << served.id;
            EXPECT_EQ(stored->startsAtMs, served.startMs) << served.id;
            EXPECT_EQ(stored->endsAtMs, served.endMs) << served.id;
            EXPECT_EQ(stored->isAllDay, served.isAllDay) << served.id;
        }
    }
    EXPECT_EQ(result.upserted, expected);
    EXPECT_EQ(rowCount(*google.cache.events), expected);
    EXPECT_EQ(rowCount(*google.mirror), expected);

    // Checked against the calendar itself too: June 22 and 27 July stand, the June 29 meeting
    // moved to Monday July 3 for three hours, the excluded Thursdays are absent, and Bastille Day
    // is an all-day row on its date.
    EXPECT_EQ(startingAt(*google.mirror, nineAmCentral(-9)).size(), 1u);
    EXPECT_EQ(startingAt(*google.mirror, nineAmCentral(26)).size(), 1u);
    EXPECT_TRUE(startingAt(*google.mirror, nineAmCentral(-2)).empty());
    const auto moved = startingAt(*google.mirror, nineAmCentral(2));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].endsAtMs, nineAmCentral(2) + 3 * 3'600'000);
    EXPECT_EQ(moved[0].timezone, "US/Central");
    for (const int excluded : {5, 12, 19})
        EXPECT_TRUE(startingAt(*google.mirror, nineAmCentral(excluded)).empty()) << excluded;
    const auto holiday = startingAt(*google.cache.events, july1st2017Ms + 13 * dayMs);
    ASSERT_EQ(holiday.size(), 1u);
    EXPECT_TRUE(holiday[0].isAllDay);
    EXPECT_EQ(holiday[0].endsAtMs, july1st2017Ms + 14 * dayMs);
    EXPECT_EQ(holiday[0].recurrenceLabel, std::nullopt);  // occurrences carry no rule

    // The token and the full-sync time are saved, the defaults stored, and one change announced.
    ASSERT_TRUE(google.state());
    EXPECT_TRUE(google.state()->syncToken);
    EXPECT_EQ(google.state()->syncToken, result.newSyncToken);
    EXPECT_EQ(google.state()->lastFullSyncAtMs, july1st2017Ms);
    EXPECT_EQ(google.accounts->account(source)->defaultRemindersJson,
              R"([{"method":"popup","minutes":10}])");
    EXPECT_EQ(google.notifications.completed(), std::vector<std::string>{source});
    const auto queries = google.eventQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_FALSE(queries[0].contains("syncToken"));
    EXPECT_EQ(queries[0].at("timeMin"), "2017-06-17T00:00:00Z");
    EXPECT_EQ(queries[0].at("timeMax"), "2017-07-31T00:00:00Z");
    EXPECT_EQ(google.rig.log.text().find(source), std::string::npos);
}

TEST(CalendarSyncEndToEnd, LaterPassesCarryTheTokenAndFollowTheServersChanges) {
    using namespace calendar_sync_end_to_end_test;
    GoogleSource google;
    google.sync();
    google.eventQueries();
    const auto firstToken = google.state()->syncToken;

    // Nothing changed on the server: no row written, nothing announced.
    const auto before = google.mirror->events(june1st2017Ms, september1st2017Ms);
    EXPECT_EQ(google.sync().mode, CalendarSyncMode::incremental);
    EXPECT_EQ(google.mirror->events(june1st2017Ms, september1st2017Ms), before);
    EXPECT_EQ(google.notifications.completed().size(), 1u);
    auto queries = google.eventQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].at("syncToken"), *firstToken);
    EXPECT_FALSE(queries[0].contains("timeMin"));
    EXPECT_FALSE(queries[0].contains("timeMax"));

    // One occurrence cancelled and another renamed on the server.
    const auto cancelled = startingAt(*google.mirror, nineAmCentral(26)).at(0).sourceEventId;
    const auto renamed = startingAt(*google.mirror, nineAmCentral(2)).at(0).sourceEventId;
    ASSERT_TRUE(google.rig.google.cancelEvent("primary", *cancelled));
    ASSERT_TRUE(google.rig.google.changeEvent(
        "primary", *renamed, [](nlohmann::json& event) { event["summary"] = "Half-day review"; }));
    EXPECT_EQ(google.sync().mode, CalendarSyncMode::incremental);
    for (auto* store : {google.cache.events.get(), google.mirror.get()}) {
        EXPECT_FALSE(store->event(source, *cancelled));
        EXPECT_EQ(titleOf(*store, *renamed), "Half-day review");
    }
    EXPECT_EQ(google.notifications.completed().size(), 2u);
    EXPECT_EQ(rowCount(*google.cache.events), rowCount(*google.mirror));
}

TEST(CalendarSyncEndToEnd, AMirrorWriteThatFailedIsRepairedByTheNextPass) {
    using namespace calendar_sync_end_to_end_test;
    GoogleSource google;
    google.sync();
    const auto token = google.state()->syncToken;
    const auto changed = startingAt(*google.mirror, nineAmCentral(-9)).at(0).sourceEventId;
    ASSERT_TRUE(google.rig.google.changeEvent(
        "primary", *changed, [](nlohmann::json& event) { event["summary"] = "Moved online"; }));

    google.executeOnAccount(
        "CREATE TRIGGER refuse_mirror BEFORE UPDATE ON calendar_events BEGIN "
        "SELECT RAISE(ABORT, 'disk trouble'); END");
    EXPECT_EQ(google.failedStage(), CalendarSyncStage::apply);
    EXPECT_EQ(titleOf(*google.cache.events, *changed), "Moved online");
    EXPECT_NE(titleOf(*google.mirror, *changed), "Moved online");
    EXPECT_EQ(google.state()->syncToken, token);

    google.executeOnAccount("DROP TRIGGER refuse_mirror");
    google.sync();
    EXPECT_EQ(titleOf(*google.mirror, *changed), "Moved online");
    EXPECT_EQ(google.notifications.completed().size(), 2u);
}

TEST(CalendarSyncEndToEnd, AnExpiredTokenGivesOneInfoLineAndAFullPass) {
    using namespace calendar_sync_end_to_end_test;
    GoogleSource google;
    google.sync();
    const auto rows = rowCount(*google.mirror);
    const auto oldToken = google.state()->syncToken;
    google.eventQueries();

    google.rig.google.expireSyncTokens("primary");
    const auto result = google.sync();
    EXPECT_EQ(result.mode, CalendarSyncMode::full);
    const auto queries = google.eventQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].at("syncToken"), *oldToken);
    EXPECT_FALSE(queries[1].contains("syncToken"));
    EXPECT_TRUE(queries[1].contains("timeMin"));
    EXPECT_NE(google.state()->syncToken, oldToken);
    EXPECT_EQ(rowCount(*google.mirror), rows);

    const auto text = google.rig.log.text();
    const std::string line =
        "[info] [calendar] calendar sync token expired; dropping + re-running full";
    const auto first = text.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("token expired", first + line.size()), std::string::npos);
}
