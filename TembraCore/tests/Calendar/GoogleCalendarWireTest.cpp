#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TembraCore/Calendar/GoogleCalendarWire.h"
#include "TembraCore/Calendar/InternetDateTime.h"
#include "TembraCore/Calendar/RemoteCalendarEvent.h"

using TembraCore::EventReminderEnvelope;
using TembraCore::RemoteCalendarEvent;
using TembraCore::RemoteReminder;
namespace GoogleCalendarWire = TembraCore::GoogleCalendarWire;
namespace InternetDateTime = TembraCore::InternetDateTime;

namespace google_calendar_wire_test {

constexpr std::int64_t march1st2026Ms = 1'772'323'200'000;
constexpr std::int64_t hourMs = 3'600'000;

// The single event of a page holding just `item`.
RemoteCalendarEvent onlyEvent(const nlohmann::json& item) {
    const auto page = GoogleCalendarWire::readEventsPage(
        nlohmann::json{{"items", nlohmann::json::array({item})}}.dump());
    EXPECT_TRUE(page);
    EXPECT_EQ(page->events.size(), 1u);
    return page->events.empty() ? RemoteCalendarEvent{} : page->events.front();
}

}  // namespace google_calendar_wire_test

TEST(InternetDateTime, ReadsRFC3339DateTimesAndCalendarDates) {
    using namespace google_calendar_wire_test;
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    const std::vector<Case> cases = {
        {"2026-03-01T10:00:00.250+01:00", march1st2026Ms + 9 * hourMs + 250},
        {"2026-03-01T09:00:00Z", march1st2026Ms + 9 * hourMs},
        {"2026-03-01t09:00:00z", march1st2026Ms + 9 * hourMs},
        {"2026-03-01T00:00:00.123456789-05:30", march1st2026Ms + 5 * hourMs + 1'800'000 + 123},
        {"2026-03-01T00:00:00.5Z", march1st2026Ms + 500},
        {"2024-02-29T23:30:00Z", 1'709'249'400'000},
        {"1969-12-31T23:59:59Z", -1000},
        {"1969-12-31T23:59:59.9995Z", 0},  // cut toward zero, not down
        {"1969-12-31T23:59:59.5Z", -500},
        {"2025-02-29T10:00:00Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01T10:00:60Z", std::nullopt},
        {"2026-03-01T10:00:00", std::nullopt},
        {"2026-03-01T10:00:00.Z", std::nullopt},
        {"2026-03-01T10:00:00+0100", std::nullopt},
        {"2026-03-01T10:00:00+01:00 ", std::nullopt},
        {"2026-03-01 10:00:00Z", std::nullopt},
        {"2026-03-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InternetDateTime::parseMs(c.text), c.ms) << c.text;
    EXPECT_EQ(InternetDateTime::parseMs("2026-03-01T00:00:00." + std::string(80, '1') + "Z"),
              std::nullopt);

    EXPECT_EQ(InternetDateTime::parseDateMs("2026-03-01"), march1st2026Ms);
    EXPECT_EQ(InternetDateTime::parseDateMs("1600-01-01"), -11'676'096'000'000);
    for (const char* bad : {"2026-3-01", "2026-02-30", "2026-03-01T00:00:00Z", "20260301", ""})
        EXPECT_EQ(InternetDateTime::parseDateMs(bad), std::nullopt) << bad;
}

TEST(GoogleCalendarWire, EventTimesAllDayAndTimed) {
    using namespace google_calendar_wire_test;
    const auto allDay = onlyEvent(
        {{"id", "a"}, {"start", {{"date", "2026-03-01"}}}, {"end", {{"date", "2026-03-02"}}}});
    EXPECT_EQ(allDay.startsAt, march1st2026Ms);
    EXPECT_EQ(allDay.endsAt, march1st2026Ms + 86'400'000);
    EXPECT_TRUE(allDay.isAllDay);

    const auto timed = onlyEvent({{"id", "t"},
                                  {"start",
                                   {{"dateTime", "2026-03-01T10:00:00.250+01:00"},
                                    {"date", "2026-01-01"},
                                    {"timeZone", "Europe/Berlin"}}},
                                  {"end", {{"date", "2026-03-02"}}}});
    EXPECT_EQ(timed.startsAt, march1st2026Ms + 9 * hourMs + 250);
    EXPECT_EQ(timed.endsAt, march1st2026Ms + 86'400'000);
    EXPECT_FALSE(timed.isAllDay);  // the start alone decides
    EXPECT_EQ(timed.timezone, "Europe/Berlin");

    // A "dateTime" that does not parse falls back to the "date".
    const auto fallback =
        onlyEvent({{"id", "f"}, {"start", {{"dateTime", "soon"}, {"date", "2026-03-01"}}}});
    EXPECT_EQ(fallback.startsAt, march1st2026Ms);
    EXPECT_TRUE(fallback.isAllDay);

    const auto unreadable =
        onlyEvent({{"id", "u"}, {"start", "2026-03-01"}, {"end", {{"date", 5}}}});
    EXPECT_EQ(unreadable.startsAt, std::nullopt);
    EXPECT_EQ(unreadable.endsAt, std::nullopt);
    EXPECT_FALSE(unreadable.isAllDay);
}

TEST(GoogleCalendarWire, EventMembersReadLenientlyAndItemsWithoutTextIdAreDropped) {
    using namespace google_calendar_wire_test;
    const nlohmann::json body = {
        {"items",
         {{{"id", 7}, {"summary", "numeric id"}},
          {{"id", "e1"},
           {"status", "tentative"},
           {"summary", "Design review"},
           {"iCalUID", "e1@google.com"},
           {"location", 12},
           {"description", "<b>Agenda</b>"},
           {"htmlLink", "https://calendar.example/e1"},
           {"etag", "\"3\""},
           {"organizer", {{"email", "lead@example.com"}}},
           {"attendees",
            {{{"email", "ana@example.com"},
              {"displayName", "Ana"},
              {"responseStatus", "accepted"},
              {"organizer", true},
              {"self", "yes"},
              {"optional", true},
              {"resource", false},
              {"comment", "late"},
              {"additionalGuests", 2}},
             {{"email", "room@example.com"}, {"resource", true}, {"additionalGuests", 2.5}}}},
           {"recurrence", nlohmann::json::array({"RRULE:FREQ=WEEKLY;BYDAY=TH"})},
           {"reminders",
            {{"useDefault", false},
             {"overrides", {{{"method", "popup"}, {"minutes", 10}}, {{"minutes", "5"}}}}}}},
          {{"id", "e2"}, {"status", "cancelled"}, {"recurrence", {"RRULE:FREQ=DAILY", 3}}}}},
        {"nextPageToken", "p2"},
        {"nextSyncToken", 5}};
    const auto page = GoogleCalendarWire::readEventsPage(body.dump());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->nextPageToken, "p2");
    EXPECT_EQ(page->nextSyncToken, std::nullopt);
    ASSERT_EQ(page->events.size(), 2u);

    RemoteCalendarEvent expected;
    expected.googleEventId = "e1";
    expected.icalUID = "e1@google.com";
    expected.title = "Design review";
    expected.descriptionRaw = "<b>Agenda</b>";
    expected.organizerEmail = "lead@example.com";
    expected.htmlLink = "https://calendar.example/e1";
    expected.etag = "\"3\"";
    expected.attendees = {
        {"ana@example.com", "Ana", "accepted", false, true, true, "late", 2, false},
        {"room@example.com", std::nullopt, std::nullopt, false, false, false, std::nullopt,
         std::nullopt, true}};
    expected.recurrence = {"RRULE:FREQ=WEEKLY;BYDAY=TH"};
    expected.reminders = {{"popup", 10}, {std::nullopt, std::nullopt}};
    EXPECT_EQ(page->events[0], expected);

    EXPECT_TRUE(page->events[1].isCancelled);
    EXPECT_EQ(page->events[1].startsAt, std::nullopt);
    EXPECT_TRUE(page->events[1].recurrence.empty());  // not a list of texts
}

TEST(GoogleCalendarWire, ConferenceLinkPrefersTheVideoEntry) {
    using namespace google_calendar_wire_test;
    const nlohmann::json phone = {{"entryPointType", "phone"}, {"uri", "tel:+1-555"}};
    const nlohmann::json video = {{"entryPointType", "video"}, {"uri", "https://meet.example/v"}};
    const nlohmann::json videoWithoutURI = {{"entryPointType", "video"}};
    struct Case {
        nlohmann::json event;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases = {
        {{{"conferenceData", {{"entryPoints", {phone, video}}}}}, "https://meet.example/v"},
        {{{"conferenceData", {{"entryPoints", nlohmann::json::array({phone})}}}}, "tel:+1-555"},
        {{{"conferenceData", {{"entryPoints", {videoWithoutURI, phone}}}}}, "tel:+1-555"},
        {{{"hangoutLink", "https://meet.example/h"}}, "https://meet.example/h"},
        {{{"conferenceData", {{"entryPoints", nlohmann::json::array({videoWithoutURI})}}},
          {"hangoutLink", "https://meet.example/h"}},
         "https://meet.example/h"},
        {{{"conferenceData", {{"entryPoints", {video, 3}}}}}, std::nullopt},
        {nlohmann::json::object(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoogleCalendarWire::readConferenceLink(c.event), c.link) << c.event.dump();
}

TEST(GoogleCalendarWire, BodiesThatAreNotJSONObjectsFail) {
    for (const char* body : {"", "not json", "[]", "\"text\"", "{\"items\":"}) {
        EXPECT_EQ(GoogleCalendarWire::readEventsPage(body), std::nullopt) << body;
        EXPECT_EQ(GoogleCalendarWire::readDefaultReminders(body), std::nullopt) << body;
    }
    const auto empty = GoogleCalendarWire::readEventsPage(R"({"items":[{"id":"a"},4]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->events.empty());  // "items" is not a list of objects

    EXPECT_EQ(GoogleCalendarWire::readDefaultReminders(
                  R"({"defaultReminders":[{"method":"popup","minutes":30},{"method":"email"}]})"),
              (std::vector<RemoteReminder>{{"popup", 30}, {"email", std::nullopt}}));
    EXPECT_EQ(GoogleCalendarWire::readDefaultReminders(R"({"defaultReminders":"none"})"),
              std::vector<RemoteReminder>{});
}

TEST(RemoteReminderJSON, EncodesWithSortedKeysAndDecodesBothForms) {
    const std::vector<RemoteReminder> popup10 = {{"popup", 10}};
    EXPECT_EQ(EventReminderEnvelope::jsonText(false, popup10),
              R"({"overrides":[{"method":"popup","minutes":10}],"useDefault":false})");
    EXPECT_EQ(EventReminderEnvelope::jsonText(true, {}), R"({"overrides":[],"useDefault":true})");
    EXPECT_EQ(EventReminderEnvelope::jsonText(false, {}), std::nullopt);
    EXPECT_EQ(RemoteReminder::jsonText({{std::nullopt, 5}, {"email", std::nullopt}}),
              R"([{"minutes":5},{"method":"email"}])");
    EXPECT_EQ(RemoteReminder::jsonText({}), std::nullopt);

    struct Case {
        std::optional<std::string> text;
        std::optional<EventReminderEnvelope> envelope;
        std::optional<std::vector<RemoteReminder>> list;
    };
    const std::vector<Case> cases = {
        {"[]", EventReminderEnvelope{false, {}}, std::vector<RemoteReminder>{}},
        {R"([{"method":"popup","minutes":10}])", EventReminderEnvelope{false, popup10}, popup10},
        {R"({"overrides":[{"method":"popup","minutes":10}],"useDefault":false})",
         EventReminderEnvelope{false, popup10}, std::nullopt},
        {R"({"useDefault":true})", EventReminderEnvelope{true, {}}, std::nullopt},
        {R"({})", EventReminderEnvelope{false, {}}, std::nullopt},
        {R"([{"minutes":"10"}])", std::nullopt, std::nullopt},
        {R"({"useDefault":"yes"})", std::nullopt, std::nullopt},
        {"not json", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventReminderEnvelope::decode(c.text), c.envelope) << c.text.value_or("(absent)");
        EXPECT_EQ(RemoteReminder::decodeList(c.text), c.list) << c.text.value_or("(absent)");
    }
    const std::vector<RemoteReminder> mixed = {{"email", 1440}, {std::nullopt, 0}};
    EXPECT_EQ(RemoteReminder::decodeList(RemoteReminder::jsonText(mixed)), mixed);
}
