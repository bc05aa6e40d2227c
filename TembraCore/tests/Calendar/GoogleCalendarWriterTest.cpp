#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/ScopeSatisfaction.h"
#include "TembraCore/Calendar/CalendarWriteFailureReason.h"
#include "TembraCore/Calendar/GoogleCalendarWriter.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Support/FakeGoogleCalendar.h"
#include "TembraCore/tests/Support/GoogleCalendarClientRig.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace google_calendar_writer_test {

using Auth = TembraError::Auth;
using Testing::FakeGoogleCalendar;
using Mail = FakeGoogleCalendar::GuestMail;

constexpr std::int64_t may1st13hUTC = 1'714'568'400'000;  // 2024-05-01T13:00:00Z

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

CalendarEventDraft timedDraft(std::string title) {
    CalendarEventDraft draft;
    draft.title = std::move(title);
    draft.startsAtMs = may1st13hUTC;
    draft.endsAtMs = may1st13hUTC + 1'800'000;
    draft.timeZoneIdentifier = "Europe/Berlin";
    return draft;
}

AttendeeDraft guest(std::string email) {
    AttendeeDraft attendee;
    attendee.email = std::move(email);
    return attendee;
}

nlohmann::json timedResource(const std::string& id) {
    return {{"id", id},
            {"summary", "Sync"},
            {"start", {{"dateTime", "2024-05-01T13:00:00Z"}, {"timeZone", "UTC"}}},
            {"end", {{"dateTime", "2024-05-01T14:00:00Z"}, {"timeZone", "UTC"}}},
            {"attendees", {{{"email", "ada@example.org"}}, {{"email", "bo@example.org"}}}}};
}

struct Rig {
    Testing::LogCapture log;
    FakeGoogleCalendar google;
    std::shared_ptr<Testing::ScriptedCalendarTokens> tokens =
        std::make_shared<Testing::ScriptedCalendarTokens>("ya29.first");
    std::shared_ptr<Testing::VirtualWallClock> clock =
        std::make_shared<Testing::VirtualWallClock>();
    GoogleCalendarWriter writer{configuration()};

    GoogleCalendarWriter::Configuration configuration() {
        std::shared_ptr<Testing::VirtualWallClock> wall = clock;
        GoogleCalendarWriter::Configuration configuration;
        configuration.http = std::make_shared<Testing::HttplibTestClient>();
        configuration.tokens = tokens;
        configuration.sourceSub = "google-sub-7731";
        configuration.apiHost = google.endpoint();
        configuration.sleep = [wall](double seconds) {
            return Testing::google_calendar_client_rig::pauseOn(wall, seconds);
        };
        return configuration;
    }

    template <class Make>
    auto run(Make make) {
        return Async::blockOn(std::move(make));
    }

    // The error a call ends with; nothing when it succeeds.
    template <class Make>
    std::exception_ptr failure(Make make) {
        try {
            run(std::move(make));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> list;
        for (const auto& request : google.requests())
            list.push_back(request.method + " " + request.target);
        return list;
    }
};

std::optional<TembraError> tembraError(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TembraError& tembra) {
        return tembra;
    } catch (...) {
    }
    return std::nullopt;
}

const std::string eventsPath = "/calendar/v3/calendars/primary/events";

}  // namespace google_calendar_writer_test

TEST(GoogleCalendarWriter, InsertSendsTheExactBodyAndMailsGuestsOnlyWhenThereAreSome) {
    using namespace google_calendar_writer_test;
    Rig rig;
    CalendarEventDraft draft = timedDraft("Kick-off");
    draft.attendees = AttendeeListIntent::edited({guest(" ada@example.org ")});
    const std::string id = rig.run([&] { return rig.writer.create(draft); });
    const std::string alone = rig.run([&] { return rig.writer.create(timedDraft("Focus")); });

    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, eventsPath + "?sendUpdates=all");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer ya29.first");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body,
              R"({"attendees":[{"email":"ada@example.org"}],)"
              R"("end":{"dateTime":"2024-05-01T13:30:00Z","timeZone":"Europe/Berlin"},)"
              R"("start":{"dateTime":"2024-05-01T13:00:00Z","timeZone":"Europe/Berlin"},)"
              R"("summary":"Kick-off"})");
    EXPECT_EQ(requests[1].target, eventsPath);
    EXPECT_EQ(rig.google.guestMails(), (std::vector<Mail>{{"invitation", id, "ada@example.org"}}));
    EXPECT_NE(id, alone);
    EXPECT_EQ(rig.google.events("primary").size(), 2u);
    EXPECT_EQ(count(rig.log.text(), "calendar write: created event"), 2u);
}

TEST(GoogleCalendarWriter, PatchesOneEventWithTheEditsNotificationChoice) {
    using namespace google_calendar_writer_test;
    Rig rig;
    rig.google.putEvent("primary", timedResource("ev/1"));

    CalendarEventDraft draft = timedDraft("Sync moved");
    draft.attendees = AttendeeListIntent::edited({});
    CalendarEventEdit edit{"ev/1",
                           may1st13hUTC,
                           may1st13hUTC + 3'600'000,
                           draft,
                           CalendarEditScope::single,
                           AttendeeNotification::all};
    rig.run([&] { return rig.writer.update(edit); });

    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The id is one path segment: its "/" cannot reach another path.
    EXPECT_EQ(requests[0].target, eventsPath + "/ev%2F1?sendUpdates=all");
    EXPECT_EQ(requests[0].header("If-Match"), "");  // an edit carries no etag: last write wins
    EXPECT_EQ(
        requests[0].body,
        R"({"attendees":[],"description":"",)"
        R"("end":{"date":null,"dateTime":"2024-05-01T13:30:00Z","timeZone":"Europe/Berlin"},)"
        R"("location":"",)"
        R"("start":{"date":null,"dateTime":"2024-05-01T13:00:00Z","timeZone":"Europe/Berlin"},)"
        R"("summary":"Sync moved"})");
    const auto stored = rig.google.events("primary").at(0).resource;
    EXPECT_EQ(stored["summary"], "Sync moved");
    EXPECT_TRUE(stored["attendees"].empty());
    EXPECT_FALSE(stored["start"].contains("date"));
    EXPECT_EQ(stored["etag"], "\"2\"");
    EXPECT_TRUE(rig.google.guestMails().empty());  // the guests were removed by the same patch

    // "all events" on an event of no series patches the event itself.
    rig.google.clearRequests();
    edit.scope = CalendarEditScope::allEvents;
    edit.notify = AttendeeNotification::none;
    edit.draft.attendees = AttendeeListIntent::untouched();
    rig.run([&] { return rig.writer.update(edit); });
    EXPECT_EQ(rig.targets(),
              (std::vector<std::string>{"GET " + eventsPath + "/ev%2F1",
                                        "PATCH " + eventsPath + "/ev%2F1?sendUpdates=none"}));
    EXPECT_EQ(count(rig.log.text(), "calendar write: updated event"), 2u);
}

TEST(GoogleCalendarWriter, SeriesEditMovesTheMasterByTheOccurrencesDays) {
    using namespace google_calendar_writer_test;
    Rig rig;
    rig.google.putEvent("primary", {{"id", "weekly"},
                                    {"summary", "Planning"},
                                    {"recurrence", {"RRULE:FREQ=WEEKLY;BYDAY=TU"}},
                                    {"start", {{"date", "2024-05-07"}}},
                                    {"end", {{"date", "2024-05-08"}}}});
    rig.google.putEvent("primary", {{"id", "weekly_20240514"},
                                    {"summary", "Planning"},
                                    {"recurringEventId", "weekly"},
                                    {"start", {{"date", "2024-05-14"}}},
                                    {"end", {{"date", "2024-05-15"}}}});
    const auto losAngeles = *GregorianCalendar::inTimeZone("America/Los_Angeles");
    const std::int64_t tuesday = *losAngeles.startOfDay(2024, 5, 14);
    const std::int64_t thursday = *losAngeles.startOfDay(2024, 5, 16);

    CalendarEventDraft draft;
    draft.title = "Planning";
    draft.isAllDay = true;
    draft.startsAtMs = thursday;
    draft.endsAtMs = thursday;
    draft.timeZoneIdentifier = "America/Los_Angeles";
    const CalendarEventEdit edit{
        "weekly_20240514",         tuesday, tuesday, draft, CalendarEditScope::allEvents,
        AttendeeNotification::none};
    rig.run([&] { return rig.writer.update(edit); });

    EXPECT_EQ(rig.targets(),
              (std::vector<std::string>{"GET " + eventsPath + "/weekly_20240514",
                                        "GET " + eventsPath + "/weekly",
                                        "PATCH " + eventsPath + "/weekly?sendUpdates=none"}));
    EXPECT_EQ(rig.google.requests().back().body,
              R"({"description":"","end":{"date":"2024-05-10","dateTime":null,"timeZone":null},)"
              R"("location":"","start":{"date":"2024-05-09","dateTime":null,"timeZone":null},)"
              R"("summary":"Planning"})");
    EXPECT_NE(rig.log.text().find("calendar write: updated recurring series"), std::string::npos);

    // A series whose master cannot be read back is not guessed at.
    rig.google.script({200, {}, R"({"recurringEventId":"weekly"})"});
    rig.google.script({200, {}, R"({"id":"weekly","start":{"date":"2024-05-07"}})"});
    const auto error = rig.failure([&] { return rig.writer.update(edit); });
    EXPECT_EQ(tembraError(error), TembraError(Auth::networkFailed));
}

TEST(GoogleCalendarWriter, ReminderOnlyPatchesAndDeletesOfVanishedEvents) {
    using namespace google_calendar_writer_test;
    Rig rig;
    rig.google.putEvent("primary", timedResource("ev1"));
    rig.run([&] {
        return rig.writer.updateReminders({"ev1", may1st13hUTC, ReminderDraft::unspecified()});
    });
    rig.run([&] {
        return rig.writer.updateReminders({"ev1", may1st13hUTC, ReminderDraft::overridesOf({10})});
    });
    auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, eventsPath + "/ev1?sendUpdates=none");
    EXPECT_EQ(requests[0].body, R"({"reminders":{"overrides":[],"useDefault":false}})");
    EXPECT_EQ(rig.google.events("primary").at(0).resource["reminders"]["overrides"].dump(),
              R"([{"method":"popup","minutes":10}])");

    rig.google.clearRequests();
    rig.run([&] { return rig.writer.deleteEvent("ev1"); });
    rig.run([&] { return rig.writer.deleteEvent("ev1"); });  // now gone: 410
    rig.google.script({404, {}, FakeGoogleCalendar::errorBody(404, "notFound", "NOT_FOUND")});
    rig.run([&] { return rig.writer.deleteEvent("elsewhere"); });
    requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].target, eventsPath + "/ev1?sendUpdates=all");
    EXPECT_FALSE(requests[0].hasContentLength && !requests[0].body.empty());
    EXPECT_EQ(requests[0].header("Content-Type"), "");
    EXPECT_TRUE(rig.google.events("primary").at(0).isCancelled);
    EXPECT_EQ(rig.google.guestMails(),
              (std::vector<Mail>{{"cancellation", "ev1", "ada@example.org"},
                                 {"cancellation", "ev1", "bo@example.org"}}));
    EXPECT_EQ(count(rig.log.text(), "calendar write: deleted event"), 3u);
}

TEST(GoogleCalendarWriter, TransientAnswersBackOffThenGiveUp) {
    using namespace google_calendar_writer_test;
    {
        Rig rig;
        for (int i = 0; i < 5; ++i)
            rig.google.script(
                {503, {}, FakeGoogleCalendar::errorBody(503, "backendError", "UNAVAILABLE")});
        const auto error = rig.failure([&] { return rig.writer.create(timedDraft("x")); });
        EXPECT_EQ(tembraError(error), TembraError(Auth::networkFailed));
        EXPECT_EQ(rig.google.requests().size(), 5u);
        EXPECT_EQ(rig.clock->takePauses(), (std::vector<double>{0.761, 1.044, 1.132, 0.352}));
        const std::string log = rig.log.text();
        EXPECT_EQ(count(log, "[info] [calendar] calendar write backing off "), 4u);
        EXPECT_EQ(count(log, "calendar write backing off 0.8s [status=503, attempt=1]"), 1u);
        EXPECT_EQ(count(log,
                        "[warn] [calendar] calendar write gave up after 5 transient attempt(s) "
                        "[status=503 reason=backendError]"),
                  1u);
    }
    struct Case {
        const char* name;
        std::vector<FakeGoogleCalendar::Script> scripts;
        std::vector<double> pauses;
        std::size_t requests;
        std::optional<TembraError> error;  // none: success
    };
    const std::string rateLimit =
        FakeGoogleCalendar::errorBody(403, "rateLimitExceeded", "PERMISSION_DENIED");
    const std::vector<Case> cases = {
        {"429 with Retry-After 30", {{429, {{"Retry-After", "30"}}, ""}}, {30.0}, 2, std::nullopt},
        {"rate-limit 403 is retried", {{403, {}, rateLimit}}, {0.761}, 2, std::nullopt},
        {"429 to the end",
         std::vector<FakeGoogleCalendar::Script>(5, {429, {}, ""}),
         {0.761, 1.044, 1.132, 0.352},
         5,
         TembraError(Auth(Auth::RateLimited{}))},
        {"usage-limit 403 is not retried",
         {{403, {}, FakeGoogleCalendar::errorBody(403, "dailyLimitExceeded", "PERMISSION_DENIED")}},
         {},
         1,
         TembraError(Auth(Auth::RateLimited{}))},
        {"scope 403",
         {{403,
           {},
           FakeGoogleCalendar::errorBody(403, "insufficientPermissions", "PERMISSION_DENIED")}},
         {},
         1,
         TembraError(Auth(Auth::InsufficientScope{
             {std::string(ScopeSatisfaction::rawValue(ScopeSatisfaction::Scope::calendarEvents))},
             {}}))},
        {"202 is no success", {{202, {}, "{}"}}, {}, 1, TembraError(Auth::networkFailed)},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.google.putEvent("primary", timedResource("ev1"));
        for (const auto& script : c.scripts)
            rig.google.script(script);
        const auto error = rig.failure([&] {
            return rig.writer.updateReminders({"ev1", 0, ReminderDraft::useDefault()});
        });
        EXPECT_EQ(tembraError(error), c.error) << c.name;
        EXPECT_EQ(c.error.has_value(), error != nullptr) << c.name;
        EXPECT_EQ(rig.clock->takePauses(), c.pauses) << c.name;
        EXPECT_EQ(rig.google.requests().size(), c.requests) << c.name;
    }
}

TEST(GoogleCalendarWriter, RefusalsAndAuthorizationFailures) {
    using namespace google_calendar_writer_test;
    {
        Rig rig;
        rig.google.script(
            {403,
             {},
             FakeGoogleCalendar::errorBody(403, "forbiddenForNonOrganizer", "PERMISSION_DENIED")});
        const auto error = rig.failure([&] { return rig.writer.deleteEvent("ev1"); });
        EXPECT_EQ(calendarWriteFailureReason(error), CalendarWriteFailureReason::refusedByGoogle);
        try {
            std::rethrow_exception(error);
        } catch (const GoogleCalendarWriteRefused& refused) {
            EXPECT_EQ(refused.reason(),
                      (GoogleAPIErrorReason{"forbiddenForNonOrganizer",
                                            GoogleAPIErrorReason::Kind::refused}));
        } catch (...) {
            ADD_FAILURE() << "not a refusal";
        }
        EXPECT_NE(rig.log.text().find(
                      "calendar write rejected [status=403 reason=forbiddenForNonOrganizer]"),
                  std::string::npos);
    }
    {
        Rig rig;  // one refresh after a 401, then success
        rig.google.putEvent("primary", timedResource("ev1"));
        rig.google.acceptAccessTokens({"ya29.second"});
        rig.tokens->scriptRefresh("ya29.second");
        rig.run([&] {
            return rig.writer.updateReminders({"ev1", 0, ReminderDraft::useDefault()});
        });
        EXPECT_EQ(rig.tokens->refreshes(), 1);
        const auto requests = rig.google.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("Authorization"), "Bearer ya29.second");
    }
    {
        Rig rig;  // the refreshed token is refused too
        rig.google.acceptAccessTokens({"ya29.never"});
        rig.tokens->scriptRefresh("ya29.second");
        const auto error = rig.failure([&] { return rig.writer.deleteEvent("ev1"); });
        EXPECT_EQ(tembraError(error), TembraError(Auth::tokenRefreshFailed));
        EXPECT_EQ(calendarWriteFailureReason(error), CalendarWriteFailureReason::authDead);
        EXPECT_EQ(rig.google.requests().size(), 2u);
        EXPECT_NE(rig.log.text().find("[warn] [calendar] calendar write auth expired (second 401 "
                                      "after refresh)"),
                  std::string::npos);
    }
    {
        Rig rig;  // the refresh itself fails
        rig.google.acceptAccessTokens({"ya29.never"});
        const auto error = rig.failure([&] { return rig.writer.deleteEvent("ev1"); });
        EXPECT_EQ(tembraError(error), TembraError(Auth::tokenRefreshFailed));
        EXPECT_EQ(rig.google.requests().size(), 1u);
    }
}

TEST(GoogleCalendarWriter, FailureStatusesAndUnreadableReplies) {
    using namespace google_calendar_writer_test;
    Rig rig;
    // A patch of an event Google does not know.
    auto error = rig.failure([&] {
        return rig.writer.update({"missing", 0, 0, timedDraft("x"), CalendarEditScope::single,
                                  AttendeeNotification::none});
    });
    EXPECT_EQ(tembraError(error), TembraError(Auth::networkFailed));
    EXPECT_NE(
        rig.log.text().find("[warn] [calendar] calendar write failed [status=404, method=patch]"),
        std::string::npos);

    rig.google.script({200, {}, R"({"kind":"calendar#event","status":"confirmed"})"});
    error = rig.failure([&] { return rig.writer.create(timedDraft("x")); });
    EXPECT_EQ(tembraError(error), TembraError(Auth::networkFailed));
    EXPECT_NE(rig.log.text().find("[warn] [calendar] calendar write: insert returned no event id"),
              std::string::npos);

    rig.google.script({200, {}, "<html>maintenance</html>", "text/html"});
    error = rig.failure([&] { return rig.writer.create(timedDraft("x")); });
    EXPECT_EQ(tembraError(error), TembraError(Auth::networkFailed));
    EXPECT_EQ(count(rig.log.text(), "calendar write: created event"), 0u);

    // Nothing listens here: a transport failure.
    GoogleCalendarWriter::Configuration offline = rig.configuration();
    offline.apiHost = "http://127.0.0.1:1";
    GoogleCalendarWriter unreachable(offline);
    error = rig.failure([&] { return unreachable.deleteEvent("ev1"); });
    EXPECT_EQ(tembraError(error), TembraError(Auth::networkFailed));

    offline.apiHost = "not an address";
    GoogleCalendarWriter badHost(offline);
    error = rig.failure([&] { return badHost.deleteEvent("ev1"); });
    EXPECT_EQ(tembraError(error), TembraError(Auth::networkFailed));
}

}  // namespace TembraCore
