#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/TokenRefreshCoordinator.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/CoordinatorTokenProvider.h"
#include "TembraCore/Calendar/GoogleCalendarClient.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Auth/IdentityTokenTestSupport.h"
#include "TembraCore/tests/Support/FakeIdentityProvider.h"
#include "TembraCore/tests/Support/GoogleCalendarClientRig.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace google_calendar_client_test {

using Kind = CalendarClientError::Kind;
using Testing::FakeGoogleCalendar;
using Testing::GoogleCalendarClientRig;

const std::string fixtures = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/calendar/";
constexpr std::int64_t july1st2017Ms = 1'498'867'200'000;  // 2017-07-01T00:00:00Z
constexpr std::int64_t year2017Ms = 1'483'228'800'000;
constexpr std::int64_t year2018Ms = 1'514'764'800'000;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

std::string page(const std::vector<std::string>& ids, std::optional<std::string> pageToken,
                 std::optional<std::string> syncToken) {
    nlohmann::json body = {{"items", nlohmann::json::array()}};
    for (const auto& id : ids)
        body["items"].push_back({{"id", id}, {"start", {{"date", "2017-07-01"}}}});
    if (pageToken)
        body["nextPageToken"] = *pageToken;
    if (syncToken)
        body["nextSyncToken"] = *syncToken;
    return body.dump();
}

std::vector<std::string> idsOf(const CalendarListResult& result) {
    std::vector<std::string> ids;
    for (const auto& event : result.events)
        ids.push_back(event.googleEventId);
    return ids;
}

struct Rig : GoogleCalendarClientRig {
    explicit Rig(std::int64_t nowMs = july1st2017Ms)
        : GoogleCalendarClientRig(std::make_shared<Testing::HttplibTestClient>(), nowMs),
          client(configuration()) {}

    // The weekly meeting with its moved and excluded dates, and the yearly all-day holiday.
    void loadFixtures() {
        google.loadICalendar("primary", fixtures + "example_rrule.ics", year2017Ms, year2018Ms);
        google.loadICalendar("primary", fixtures + "test7.ics", year2017Ms, year2018Ms);
    }
    CalendarListResult fetch(std::optional<std::string> token) {
        return run([&] { return client.fetch(token); });
    }
    std::map<std::string, std::string> lastQuery() {
        const auto requests = google.requests();
        return requests.empty() ? std::map<std::string, std::string>{}
                                : FakeGoogleCalendar::queryItems(requests.back());
    }

    GoogleCalendarClient client;
};

TEST(GoogleCalendarClient, AFullSyncReadsTheWindowsOccurrencesAtLibicalsInstants) {
    Rig rig;
    rig.loadFixtures();
    const CalendarListResult result = rig.fetch(std::nullopt);

    // Served by libical: 22 June, the 29 June instance moved to 3 July, the holiday, 27 July.
    std::vector<FakeGoogleCalendar::Event> served;
    for (const auto& event : rig.google.events("primary"))
        if (event.startMs < july1st2017Ms + 2'592'000'000 &&
            event.endMs > july1st2017Ms - 1'209'600'000)
            served.push_back(event);
    ASSERT_EQ(result.events.size(), served.size());
    for (std::size_t at = 0; at < served.size(); ++at) {
        const RemoteCalendarEvent& event = result.events[at];
        EXPECT_EQ(event.googleEventId, served[at].id);
        EXPECT_EQ(event.startsAt, served[at].startMs) << event.googleEventId;
        EXPECT_EQ(event.endsAt, served[at].endMs) << event.googleEventId;
        EXPECT_EQ(event.isAllDay, served[at].isAllDay) << event.googleEventId;
    }
    struct Expected {
        std::int64_t startsAt;
        std::int64_t endsAt;
        bool isAllDay;
        std::optional<std::string> timezone;
    };
    const std::vector<Expected> expected = {
        {1'498'140'000'000, 1'498'168'800'000, false, "US/Central"},  // 22 June 09:00-17:00 CDT
        {1'499'090'400'000, 1'499'101'200'000, false, "US/Central"},  // moved: 3 July 09:00-12:00
        {1'499'990'400'000, 1'500'076'800'000, true, std::nullopt},   // 14 July, all day
        {1'501'164'000'000, 1'501'192'800'000, false, "US/Central"},  // 27 July
    };
    ASSERT_EQ(result.events.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at) {
        EXPECT_EQ(result.events[at].startsAt, expected[at].startsAt) << at;
        EXPECT_EQ(result.events[at].endsAt, expected[at].endsAt) << at;
        EXPECT_EQ(result.events[at].isAllDay, expected[at].isAllDay) << at;
        EXPECT_EQ(result.events[at].timezone, expected[at].timezone) << at;
    }
    EXPECT_EQ(result.events[1].title,
              "Last meeting in June moved to Monday July 3 and shortened to half day");
    EXPECT_TRUE(result.nextSyncToken.has_value());
    EXPECT_FALSE(result.isFullWindowSnapshot);
    EXPECT_FALSE(result.windowFromMs || result.windowToMs);

    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].target.starts_with("/calendar/v3/calendars/primary/events?"));
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer ya29.first");
    const std::map<std::string, std::string> query = {{"singleEvents", "true"},
                                                      {"maxResults", "250"},
                                                      {"showDeleted", "true"},
                                                      {"timeMin", "2017-06-17T00:00:00Z"},
                                                      {"timeMax", "2017-07-31T00:00:00Z"}};
    EXPECT_EQ(FakeGoogleCalendar::queryItems(requests[0]), query);
    EXPECT_EQ(rig.tokens->subjects(), std::vector<std::string>{GoogleCalendarClientRig::sourceSub});

    const std::string log = rig.log.text();
    EXPECT_EQ(count(log, "calendar sync fetched 4 events across 1 page(s) [mode=full]"), 1u) << log;
    for (const std::string secret : {"ya29", GoogleCalendarClientRig::sourceSub, "127.0.0.1",
                                     "/calendar/v3", result.nextSyncToken->c_str()})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(GoogleCalendarClient, IncrementalSyncsCarryTheTokenAndYieldOnlyLaterChanges) {
    Rig rig;
    rig.loadFixtures();
    const std::string first = *rig.fetch(std::nullopt).nextSyncToken;

    const std::string cancelled = rig.google.events("primary")[0].id;
    const std::string changed = rig.google.events("primary")[1].id;
    ASSERT_TRUE(rig.google.cancelEvent("primary", cancelled));
    ASSERT_TRUE(rig.google.changeEvent(
        "primary", changed, [](nlohmann::json& event) { event["summary"] = "Renamed"; }));
    rig.clock->nowMs += 86'400'000;
    const CalendarListResult changes = rig.fetch(first);
    EXPECT_EQ(FakeGoogleCalendar::queryItems(rig.google.requests().back()),
              (std::map<std::string, std::string>{{"singleEvents", "true"},
                                                  {"maxResults", "250"},
                                                  {"showDeleted", "true"},
                                                  {"syncToken", first}}));
    ASSERT_EQ(idsOf(changes), (std::vector<std::string>{cancelled, changed}));
    EXPECT_TRUE(changes.events[0].isCancelled);
    EXPECT_FALSE(changes.events[1].isCancelled);
    EXPECT_EQ(changes.events[1].title, "Renamed");
    ASSERT_TRUE(changes.nextSyncToken);
    EXPECT_NE(*changes.nextSyncToken, first);

    const CalendarListResult quiet = rig.fetch(changes.nextSyncToken);
    EXPECT_TRUE(quiet.events.empty());
    EXPECT_EQ(quiet.nextSyncToken, changes.nextSyncToken);

    rig.google.expireSyncTokens("primary");
    EXPECT_EQ(rig.failure([&] { return rig.client.fetch(changes.nextSyncToken); }),
              Kind::syncTokenExpired);
    const std::string log = rig.log.text();
    EXPECT_EQ(count(log, "[mode=incremental]"), 2u) << log;
    EXPECT_EQ(count(log, "[WARN]") + count(log, "[warn]"), 0u) << log;
}

TEST(GoogleCalendarClient, PagesFollowEachOtherWithTheSameWindowOrToken) {
    Rig rig;
    rig.loadFixtures();
    rig.google.setPageSize(3);
    const CalendarListResult all =
        rig.run([&] { return rig.client.fetchWindow(year2017Ms, year2018Ms); });
    EXPECT_EQ(all.events.size(), rig.google.events("primary").size());
    EXPECT_FALSE(all.nextSyncToken) << "a window is never answered with a token";
    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), (all.events.size() + 2) / 3);
    for (std::size_t at = 0; at < requests.size(); ++at) {
        auto query = FakeGoogleCalendar::queryItems(requests[at]);
        EXPECT_EQ(query["timeMin"], "2017-01-01T00:00:00Z");
        EXPECT_EQ(query["timeMax"], "2018-01-01T00:00:00Z");
        EXPECT_EQ(query.contains("pageToken"), at > 0);
    }
    EXPECT_NE(rig.log.text().find("across " + std::to_string(requests.size()) +
                                  " page(s) [mode=backfill-window]"),
              std::string::npos);
}

TEST(GoogleCalendarClient, AServerThatNeverStopsPagingIsCutOff) {
    Rig rig;
    rig.loadFixtures();
    rig.google.setPageSize(1);
    auto configuration = rig.configuration();
    configuration.maxPagesPerFetch = 3;
    GoogleCalendarClient capped(configuration);
    EXPECT_EQ(rig.failure([&] { return capped.fetchWindow(year2017Ms, year2018Ms); }),
              Kind::malformedResponse);
    EXPECT_EQ(rig.google.requests().size(), 3u);
    EXPECT_EQ(count(rig.log.text(), "calendar sync fetch stopped after 3 page(s) [page cap]"), 1u);
}

TEST(GoogleCalendarClient, AnswersTheLastSyncTokenSeenAndSendsAnEmptyOne) {
    Rig rig;
    rig.google.script({200, {}, page({"a"}, "p2", "early")});
    rig.google.script({200, {}, page({"b"}, std::nullopt, "late")});
    const CalendarListResult synced = rig.fetch("");
    EXPECT_EQ(idsOf(synced), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(synced.nextSyncToken, "late");
    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        const auto query = FakeGoogleCalendar::queryItems(request);
        EXPECT_EQ(query.at("syncToken"), "");
        EXPECT_FALSE(query.contains("timeMin") || query.contains("timeMax"));
    }
    EXPECT_EQ(FakeGoogleCalendar::queryItems(requests[1]).at("pageToken"), "p2");
    EXPECT_NE(rig.log.text().find("2 events across 2 page(s) [mode=incremental]"),
              std::string::npos);

    rig.google.script({200, {}, page({"c"}, "p2", "early")});
    rig.google.script({200, {}, page({}, std::nullopt, "late")});
    EXPECT_EQ(rig.run([&] { return rig.client.fetchWindow(0, 1000); }).nextSyncToken, std::nullopt);
}

TEST(GoogleCalendarClient, RateLimitsBackOffOnVirtualTimeAndGiveUpOnTheFifth) {
    Rig rig;
    const std::string limited = FakeGoogleCalendar::errorBody(429, "rateLimitExceeded", "");
    for (int attempt = 0; attempt < 5; ++attempt)
        rig.google.script({429, {}, limited});
    EXPECT_EQ(rig.failure([&] { return rig.client.fetch(std::nullopt); }),
              Kind::transientExhausted);
    EXPECT_EQ(rig.clock->takePauses(), (std::vector<double>{0.761, 1.044, 1.132, 0.352}));
    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 5u);
    // Each try rebuilds its full-sync window from the clock that moved while it waited.
    EXPECT_EQ(FakeGoogleCalendar::queryItems(requests[0])["timeMin"], "2017-06-17T00:00:00Z");
    EXPECT_EQ(FakeGoogleCalendar::queryItems(requests[4])["timeMin"], "2017-06-17T00:00:03Z");
    const std::string log = rig.log.text();
    EXPECT_EQ(count(log, "calendar sync backing off 0.8s [status=429, attempt=1]"), 1u) << log;
    EXPECT_EQ(count(log, "calendar sync backing off 0.4s [status=429, attempt=4]"), 1u) << log;
    EXPECT_EQ(count(log,
                    "calendar sync gave up after 5 transient attempt(s) [status=429 "
                    "reason=rateLimitExceeded]"),
              1u)
        << log;

    // The count starts again on every page.
    rig.google.script({503, {}, "unavailable"});
    rig.google.script({200, {}, page({"a"}, "p2", std::nullopt)});
    rig.google.script({503, {}, "unavailable"});
    rig.google.script({200, {}, page({"b"}, std::nullopt, "s")});
    EXPECT_EQ(idsOf(rig.fetch("s0")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rig.clock->takePauses(), (std::vector<double>{0.761, 0.761}));
}

TEST(GoogleCalendarClient, RetryAfterWinsWhenLongerAndIsBounded) {
    struct Case {
        std::string name;
        std::pair<std::string, std::string> header;
        double pause;
    };
    const Case cases[] = {
        {"30 seconds", {"Retry-After", "30"}, 30},
        {"lower-case name, shorter than the back-off", {"retry-after", "0.2"}, 0.761},
        {"an HTTP date", {"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}, 0.761},
        {"a week", {"Retry-After", "604800"}, 300},
        {"negative", {"Retry-After", "-5"}, 0.761},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.google.script({503, {c.header}, ""});
        rig.google.script({200, {}, page({"a"}, std::nullopt, "s")});
        EXPECT_EQ(idsOf(rig.fetch("s0")), std::vector<std::string>{"a"}) << c.name;
        EXPECT_EQ(rig.clock->takePauses(), std::vector<double>{c.pause}) << c.name;
    }
}

TEST(GoogleCalendarClient, OtherAnswersEndTheFetchWithTheirOwnError) {
    struct Case {
        std::string name;
        FakeGoogleCalendar::Script reply;
        Kind kind;
        std::optional<std::string> line;
    };
    const std::string scope =
        FakeGoogleCalendar::errorBody(403, "insufficientPermissions", "PERMISSION_DENIED");
    const std::string rate = FakeGoogleCalendar::errorBody(403, "rateLimitExceeded", "");
    const Case cases[] = {
        {"403 scope",
         {403, {}, scope},
         Kind::scopeMissing,
         "calendar sync fetch refused: scope missing [status=403 reason=insufficientPermissions]"},
        {"403 rate limit",
         {403, {}, rate},
         Kind::transientExhausted,
         "calendar sync fetch refused [status=403 reason=rateLimitExceeded]"},
        {"410",
         {410, {}, FakeGoogleCalendar::errorBody(410, "fullSyncRequired", "")},
         Kind::syncTokenExpired,
         std::nullopt},
        {"500 plain text",
         {500, {}, "oops", "text/plain"},
         Kind::transientExhausted,
         "calendar sync fetch refused [status=500 reason=none]"},
        {"200 not JSON",
         {200, {}, "<html>busy</html>", "text/html"},
         Kind::malformedResponse,
         std::nullopt},
        {"200 JSON array", {200, {}, "[]"}, Kind::malformedResponse, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.google.script(c.reply);
        EXPECT_EQ(rig.failure([&] { return rig.client.fetch("s0"); }), c.kind) << c.name;
        EXPECT_EQ(rig.google.requests().size(), 1u) << c.name << ": never retried";
        const std::string log = rig.log.text();
        if (c.line)
            EXPECT_EQ(count(log, *c.line), 1u) << c.name << "\n" << log;
        else
            EXPECT_EQ(count(log, "[warn]") + count(log, "[WARN]"), 0u) << c.name << "\n" << log;
    }

    Rig rig;
    rig.google.script({200, {}, "{}"});
    EXPECT_TRUE(rig.fetch("s0").events.empty());
}

TEST(GoogleCalendarClient, A401IsRefreshedOnceAndASecondOneIsAnExpiredGrant) {
    {
        Rig rig;
        rig.google.acceptAccessTokens({"ya29.second"});
        rig.tokens->scriptRefresh("ya29.second");
        rig.google.putEvent(
            "primary",
            {{"id", "e1"}, {"start", {{"date", "2017-07-02"}}}, {"end", {{"date", "2017-07-03"}}}});
        EXPECT_EQ(idsOf(rig.fetch(std::nullopt)), std::vector<std::string>{"e1"});
        const auto requests = rig.google.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer ya29.first");
        EXPECT_EQ(requests[1].header("Authorization"), "Bearer ya29.second");
        EXPECT_EQ(rig.tokens->refreshes(), 1);
    }
    {
        Rig rig;
        rig.google.acceptAccessTokens({"ya29.never"});
        rig.tokens->scriptRefresh("ya29.second");
        EXPECT_EQ(rig.failure([&] { return rig.client.fetch(std::nullopt); }), Kind::authExpired);
        EXPECT_EQ(rig.google.requests().size(), 2u);
        EXPECT_EQ(rig.tokens->refreshes(), 1);
        EXPECT_EQ(count(rig.log.text(), "calendar sync auth expired (second 401 after refresh)"),
                  1u);
    }
    {
        Rig rig;
        rig.google.acceptAccessTokens({"ya29.never"});
        rig.tokens->scriptRefresh(std::nullopt);
        EXPECT_EQ(rig.failure([&] { return rig.client.fetchDefaultReminders(); }),
                  Kind::authExpired);
        EXPECT_EQ(rig.google.requests().size(), 1u);
        EXPECT_EQ(rig.log.text().find("auth expired"), std::string::npos);
    }
}

TEST(GoogleCalendarClient, TransportFailuresAndTokenErrorsEndTheFetch) {
    std::string closed;
    {
        FakeGoogleCalendar gone;
        closed = gone.endpoint();
    }
    Rig rig;
    auto configuration = rig.configuration();
    configuration.apiHost = closed;
    GoogleCalendarClient unreachable(configuration);
    EXPECT_EQ(rig.failure([&] { return unreachable.fetch(std::nullopt); }),
              Kind::transientExhausted);
    EXPECT_EQ(count(rig.log.text(), "calendar sync fetch failed [transport]"), 1u);

    configuration.apiHost = "not a host";
    GoogleCalendarClient malformed(configuration);
    EXPECT_EQ(rig.failure([&] { return malformed.fetch(std::nullopt); }), Kind::malformedResponse);
    EXPECT_EQ(rig.failure([&] { return malformed.fetchDefaultReminders(); }),
              Kind::malformedResponse);

    class RefusingTokens final : public CalendarTokenProviding {
      public:
        Async::Task<std::string> accessToken(std::string) override {
            throw TembraError(TembraError::Auth::tokenRefreshFailed);
            co_return "";
        }
        Async::Task<std::string> refreshAccessToken(std::string) override { co_return ""; }
    };
    configuration.apiHost = rig.google.endpoint();
    configuration.tokens = std::make_shared<RefusingTokens>();
    GoogleCalendarClient tokenless(configuration);
    EXPECT_THROW(rig.run([&] { return tokenless.fetch(std::nullopt); }), TembraError);
    EXPECT_TRUE(rig.google.requests().empty());
}

TEST(GoogleCalendarClient, DefaultRemindersComeFromTheCalendarListEntry) {
    Rig rig;
    rig.google.setDefaultReminders(
        "primary", nlohmann::json::array({{{"method", "popup"}, {"minutes", 10}},
                                          {{"method", "email"}, {"minutes", 1440}}}));
    const auto reminders = rig.run([&] { return rig.client.fetchDefaultReminders(); });
    EXPECT_EQ(reminders, (std::vector<RemoteReminder>{{"popup", 10}, {"email", 1440}}));
    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/calendar/v3/users/me/calendarList/primary");
    EXPECT_EQ(count(rig.log.text(), "calendarList defaults fetched 2 reminder(s)"), 1u);

    GoogleCalendarClient unknown(rig.configuration("team@group.calendar.google.com"));
    for (int status : {429, 503}) {
        rig.google.script({status, {{"Retry-After", "1"}}, ""});
        EXPECT_EQ(rig.failure([&] { return rig.client.fetchDefaultReminders(); }),
                  Kind::transientExhausted);
    }
    EXPECT_EQ(rig.failure([&] { return unknown.fetchDefaultReminders(); }),
              Kind::transientExhausted);
    EXPECT_EQ(rig.google.requests().back().target,
              "/calendar/v3/users/me/calendarList/team@group.calendar.google.com");
    EXPECT_EQ(count(rig.log.text(),
                    "calendarList defaults fetch failed [status=404 "
                    "reason=notFound]; will retry next pass"),
              1u);
    EXPECT_TRUE(rig.clock->takePauses().empty()) << "no retry inside the defaults read";
}

TEST(GoogleCalendarClient, ItsPauseRunsOnTheInjectedClockAndEndsEarlyWhenCancelled) {
    Async::ManualClock clock;
    const GoogleCalendarClient::Sleep sleep = GoogleCalendarClient::sleepOn(clock);
    auto pausing = Async::spawn(Async::ThreadPool::shared(), [&] { return sleep(0.761); });
    clock.waitForPendingTimers(1);
    clock.advance(std::chrono::milliseconds(760));
    EXPECT_FALSE(pausing.isFinished());
    clock.advance(std::chrono::milliseconds(2));
    pausing.get();

    auto cancelled = Async::spawn(Async::ThreadPool::shared(), [&] { return sleep(300); });
    clock.waitForPendingTimers(1);
    cancelled.cancel();
    EXPECT_NO_THROW(cancelled.get());
}

// The fake writes libical's occurrences as Google does: each at its zone's offset of the day.
TEST(FakeGoogleCalendar, ServesTheFixturesOccurrencesAsGoogleWritesThem) {
    FakeGoogleCalendar google;
    google.loadICalendar("rrule", fixtures + "example_rrule.ics", year2017Ms, year2018Ms);
    const auto events = google.events("rrule");
    ASSERT_EQ(events.size(), 8u);
    const std::string master = "98765432abcddcbb999a987765432123";
    EXPECT_EQ(events.front().id, master + "_20170601T140000Z");
    EXPECT_EQ(
        events.front().resource["start"],
        (nlohmann::json{{"dateTime", "2017-06-01T09:00:00-05:00"}, {"timeZone", "US/Central"}}));
    EXPECT_EQ(events.back().resource["start"]["dateTime"], "2017-12-01T13:00:00-06:00");
    const auto moved = std::find_if(events.begin(), events.end(), [&](const auto& event) {
        return event.id == master + "_20170629T140000Z";
    });
    ASSERT_NE(moved, events.end());
    EXPECT_EQ(moved->resource["start"]["dateTime"], "2017-07-03T09:00:00-05:00");
    EXPECT_EQ(moved->resource["originalStartTime"]["dateTime"], "2017-06-29T09:00:00-05:00");
    for (const char* excluded :
         {"_20170706T140000Z", "_20170713T140000Z", "_20170720T140000Z", "_20170803T140000Z"})
        for (const auto& event : events)
            EXPECT_NE(event.id, master + excluded);

    struct Case {
        const char* file;
        std::size_t events;
    };
    // Every fixture loads: an event whose start does not read ("Next Year") is left out, and the
    // to-do lists hold no event.
    const Case cases[] = {{"test1.ics", 8},  {"test2.ics", 3}, {"test3.ics", 27},
                          {"test4.ics", 47}, {"test5.ics", 1}, {"test6.ics", 128},
                          {"test7.ics", 1},  {"test8.ics", 0}};
    for (const Case& c : cases) {
        FakeGoogleCalendar each;
        each.loadICalendar("primary", fixtures + c.file, 0, 1'600'000'000'000);
        EXPECT_GE(each.events("primary").size(), c.events) << c.file;
    }
    FakeGoogleCalendar phoenix;
    phoenix.loadICalendar("primary", fixtures + "test5.ics", 0, year2018Ms);
    EXPECT_EQ(phoenix.events("primary").at(0).resource["start"]["dateTime"],
              "2011-11-09T19:00:00-07:00");
}

TEST(CoordinatorTokenProvider, HandsOutTheCoordinatorsTokensAndAlwaysRefreshesOnRequest) {
    using Slot = KeychainKey::GoogleTokenSlot;
    Testing::LogCapture log;
    Testing::FakeIdentityProvider idp;
    identity_token_test_support::TestClock clock;
    auto keychain = std::make_shared<InMemoryKeychainManager>();
    const auto item = [](Slot slot) { return KeychainKey::googleToken("sub-1", slot).itemName(); };
    keychain->set(idp.issueRefreshToken("sub-1"), item(Slot::refresh));
    keychain->set("ya29.stored", item(Slot::access));
    keychain->set(std::to_string(clock.seconds.load() + 3600), item(Slot::expiresAt));
    CoordinatorTokenProvider provider(TokenRefreshCoordinator::make(
        std::make_shared<Testing::HttplibTestClient>(), keychain, idp.clientID(), std::nullopt,
        idp.tokenEndpoint(), [&clock] { return clock.now(); }));

    EXPECT_EQ(Async::blockOn([&] { return provider.accessToken("sub-1"); }), "ya29.stored");
    const std::string refreshed =
        Async::blockOn([&] { return provider.refreshAccessToken("sub-1"); });
    EXPECT_NE(refreshed, "ya29.stored");
    EXPECT_EQ(keychain->read(item(Slot::access)), refreshed);
    EXPECT_EQ(Async::blockOn([&] { return provider.accessToken("sub-1"); }), refreshed);

    try {
        Async::blockOn([&] { return provider.refreshAccessToken("nobody"); });
        ADD_FAILURE() << "no tokens stored";
    } catch (const TembraError& error) {
        EXPECT_EQ(error, TembraError(TembraError::Auth::tokenRefreshFailed));
    }
}

}  // namespace google_calendar_client_test
}  // namespace TembraCore
