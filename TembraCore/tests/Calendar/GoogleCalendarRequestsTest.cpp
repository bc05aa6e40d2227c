#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/GoogleCalendarRequests.h"
#include "TembraCore/Calendar/InternetDateTime.h"
#include "TembraCore/Networking/URL.h"

namespace google_calendar_requests_test {

using TembraCore::URL;
namespace Requests = TembraCore::GoogleCalendarRequests;
constexpr std::int64_t march1st2026Ms = 1'772'323'200'000;

URL host() {
    return *URL::parse("http://127.0.0.1:8089/");
}

}  // namespace google_calendar_requests_test

TEST(InternetDateTime, FormatsWholeSecondsInUTC) {
    using namespace google_calendar_requests_test;
    namespace InternetDateTime = TembraCore::InternetDateTime;
    struct Case {
        std::int64_t ms;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {march1st2026Ms + 9 * 3'600'000 + 999, "2026-03-01T09:00:00Z"},
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {1'709'164'800'000, "2024-02-29T00:00:00Z"},
        {253'402'300'799'000, "9999-12-31T23:59:59Z"},
        {253'402'300'800'000, std::nullopt},
        {-62'167'219'201'000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InternetDateTime::formatWholeSeconds(c.ms), c.text) << c.ms;
        if (c.text) {  // what is written reads back to the whole second
            EXPECT_EQ(InternetDateTime::parseMs(*c.text), c.ms - ((c.ms % 1000) + 1000) % 1000);
        }
    }
}

TEST(GoogleCalendarRequests, EventsListAddressesCarryTheTokenOrTheWindow) {
    using namespace google_calendar_requests_test;
    const std::string base =
        "http://127.0.0.1:8089/calendar/v3/calendars/primary/events?"
        "singleEvents=true&maxResults=250&showDeleted=true";
    struct Case {
        Requests::EventsQuery query;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{true, "tok/+=1", std::nullopt, 0, 0}, base + "&syncToken=tok%2F%2B%3D1"},
        {{true, "", "p2", 0, 0}, base + "&syncToken=&pageToken=p2"},
        {{true, std::nullopt, std::nullopt, march1st2026Ms, march1st2026Ms + 86'400'500},
         base + "&timeMin=2026-03-01T00%3A00%3A00Z&timeMax=2026-03-02T00%3A00%3A00Z"},
        {{false, "ignored", "p3", march1st2026Ms, march1st2026Ms + 1000},
         base + "&timeMin=2026-03-01T00%3A00%3A00Z&timeMax=2026-03-01T00%3A00%3A01Z&pageToken=p3"},
    };
    for (const auto& c : cases) {
        const auto url = Requests::eventsListURL(host(), "primary", c.query);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->string(), c.expected);
    }
    EXPECT_EQ(Requests::eventsListURL(host(), "primary",
                                      {false, std::nullopt, std::nullopt, 0, INT64_MAX}),
              std::nullopt);
}

TEST(GoogleCalendarRequests, CalendarIdsStayOnePathSegment) {
    using namespace google_calendar_requests_test;
    EXPECT_EQ(Requests::encodedPathSegment("team@group.calendar.google.com"),
              "team@group.calendar.google.com");
    EXPECT_EQ(Requests::encodedPathSegment("../../users/me ü#?"),
              "..%2F..%2Fusers%2Fme%20%C3%BC%23%3F");
    const auto events = Requests::eventsListURL(host(), "a/b", {true, "t", std::nullopt, 0, 0});
    ASSERT_TRUE(events);
    EXPECT_EQ(events->path(), "/calendar/v3/calendars/a%2Fb/events");
    const auto entry =
        Requests::calendarListEntryURL(*URL::parse("https://api.example"), "primary");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->string(), "https://api.example/calendar/v3/users/me/calendarList/primary");
}
