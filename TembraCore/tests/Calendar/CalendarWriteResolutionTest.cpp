#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "TembraCore/Auth/ScopeSatisfaction.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/CalendarEventEditability.h"
#include "TembraCore/Calendar/CalendarWriteCapability.h"
#include "TembraCore/Calendar/CalendarWriteFailureReason.h"
#include "TembraCore/Calendar/CalendarWriteResolution.h"
#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {
namespace calendar_write_resolution_test {

using Auth = TembraError::Auth;

std::string scope(ScopeSatisfaction::Scope value) {
    return std::string(ScopeSatisfaction::rawValue(value));
}

RemoteAttendee person(std::optional<std::string> email, bool isSelf, bool isOrganizer) {
    RemoteAttendee attendee;
    attendee.email = std::move(email);
    attendee.isSelf = isSelf;
    attendee.isOrganizer = isOrganizer;
    return attendee;
}

CalendarEvent eventWith(std::optional<std::string> organizer,
                        const std::vector<RemoteAttendee>& attendees) {
    CalendarEvent event("row-1", "Planning");
    event.sourceEventId = "g-123";
    event.organizerEmail = std::move(organizer);
    if (!attendees.empty())
        event.attendeesJson = attendeesJSONText(attendees);
    return event;
}

ConnectedAccount googleAccount(std::string sub, std::optional<std::string> email,
                               std::optional<std::string> scopes) {
    return ConnectedAccount::make(std::move(sub), std::move(email), std::move(scopes));
}

ConnectedAccount appleAccount(std::string identifier) {
    ConnectedAccount account = ConnectedAccount::make("apple:" + identifier, std::nullopt, "");
    account.provider = "apple";
    return account;
}

}  // namespace calendar_write_resolution_test

TEST(CalendarEventEditability, DetailsNeedTheUserToOrganiseRemindersDoNot) {
    using namespace calendar_write_resolution_test;
    struct Case {
        const char* name;
        CalendarEvent event;
        bool isWritable;
        bool details;
        bool reminders;
    };
    CalendarEvent noSourceId = eventWith(std::nullopt, {});
    noSourceId.sourceEventId = "";
    CalendarEvent isVirtual = eventWith(std::nullopt, {});
    isVirtual.isVirtual = true;
    const std::vector<Case> cases = {
        {"no organiser information", eventWith(std::nullopt, {}), true, true, true},
        {"read-only source", eventWith(std::nullopt, {}), false, false, false},
        {"another organiser attendee, organizer e-mail mine",
         eventWith("me@example.org", {person("me@example.org", true, false),
                                      person("boss@example.org", false, true)}),
         true, false, true},
        {"organizer differs from self only in case",
         eventWith("Me@Example.ORG", {person("me@example.org", true, false)}), true, true, true},
        {"plus tag and gmail dots are the same person",
         eventWith("first.last+work@gmail.com", {person("firstlast@googlemail.com", true, false)}),
         true, true, true},
        {"organizer is someone else",
         eventWith("boss@example.org", {person("me@example.org", true, false)}), true, false, true},
        {"no self attendee", eventWith("boss@example.org", {person("x@example.org", false, false)}),
         true, true, true},
        {"self attendee without address",
         eventWith("boss@example.org", {person(std::nullopt, true, false)}), true, true, true},
        {"organiser and self at once",
         eventWith(std::nullopt, {person("me@example.org", true, true)}), true, true, true},
        {"empty source id", noSourceId, true, false, false},
        {"virtual event", isVirtual, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarEventEditability::canEditDetails(c.event, c.isWritable), c.details)
            << c.name;
        EXPECT_EQ(CalendarEventEditability::canEditReminders(c.event, c.isWritable), c.reminders)
            << c.name;
    }

    CalendarEvent unreadable = eventWith("boss@example.org", {});
    unreadable.attendeesJson = "{not json";
    EXPECT_TRUE(CalendarEventEditability::attendees(unreadable).empty());
    EXPECT_FALSE(CalendarEventEditability::isOrganizedByAnotherUser(unreadable));
}

TEST(CalendarWriteCapability, GoogleNeedsTheEventsScopeLocalNeedsFullAccess) {
    using namespace calendar_write_resolution_test;
    using ScopeSatisfaction::Scope;
    const std::string readOnly = scope(Scope::openid) + " " + scope(Scope::calendarReadonly);
    const std::string readWrite = readOnly + " " + scope(Scope::calendarEvents);
    EXPECT_FALSE(CalendarWriteCapability::canWrite(googleAccount("g1", "a@x.org", readOnly)));
    EXPECT_FALSE(CalendarWriteCapability::canWrite(googleAccount("g1", "a@x.org", "")));
    EXPECT_FALSE(CalendarWriteCapability::canWrite(googleAccount("g1", "a@x.org", std::nullopt)));
    EXPECT_TRUE(CalendarWriteCapability::canWrite(googleAccount("g1", "a@x.org", readWrite)));
    EXPECT_FALSE(CalendarWriteCapability::canWrite(std::optional<std::string>()));
    EXPECT_TRUE(CalendarWriteCapability::canWrite(std::optional<std::string>(readWrite)));

    EXPECT_TRUE(CalendarWriteCapability::canWrite(appleAccount("L1"),
                                                  LocalCalendarAuthorization::fullAccess));
    EXPECT_FALSE(CalendarWriteCapability::canWrite(appleAccount("L1"),
                                                   LocalCalendarAuthorization::writeOnly));
    ConnectedAccount odd = googleAccount("o1", "a@x.org", readWrite);
    odd.provider = "outlook";  // any provider but "apple" is judged by its Google grant
    EXPECT_TRUE(CalendarWriteCapability::canWrite(odd, LocalCalendarAuthorization::denied));
}

TEST(CalendarWriteResolution, SnapshotLabelsDefaultsAndCapabilities) {
    using namespace calendar_write_resolution_test;
    const std::string events = scope(ScopeSatisfaction::Scope::calendarEvents);
    ConnectedAccount work = googleAccount("g-work", "work@example.org", events);
    work.defaultRemindersJson =
        R"([{"method":"popup","minutes":10},{"method":"email","minutes":60},{"minutes":5}])";
    ConnectedAccount noEmail = googleAccount("g-anon", "", "");
    noEmail.defaultRemindersJson = "[{\"method\":";
    const std::vector<ConnectedAccount> accounts = {
        work,
        noEmail,
        appleAccount("HOME"),
        appleAccount("READONLY"),
        appleAccount("GONE"),
        googleAccount("g-work", "work@example.org", ""),  // the same subject again, read-only
    };
    const std::map<std::string, LocalCalendarSourceFacts> facts = {
        {"HOME", {"Home", true}}, {"READONLY", {"Holidays", false}}};

    const auto full =
        CalendarWriteResolution::snapshot(accounts, LocalCalendarAuthorization::fullAccess, facts);
    ASSERT_EQ(full.sources.size(), 6u);
    EXPECT_EQ(full.sources[0].label(), "work@example.org");
    EXPECT_EQ(full.sources[0].defaultReminderLeads(), (std::vector<std::int64_t>{10, 5}));
    EXPECT_TRUE(full.sources[0].isGoogle());
    EXPECT_EQ(full.sources[1].label(), "g-anon");
    EXPECT_TRUE(full.sources[1].defaultReminderLeads().empty());
    EXPECT_EQ(full.sources[2], (CalendarWriteResolution::Source{"apple:HOME", std::nullopt,
                                                                CalendarSourceProvider::apple,
                                                                std::nullopt, "Home"}));
    EXPECT_EQ(full.sources[2].label(), "Home");
    EXPECT_EQ(full.sources[4].displayName, std::nullopt);
    EXPECT_EQ(full.sources[4].label(), "apple:GONE");

    EXPECT_EQ(full.capabilityBySourceSub, (std::map<std::string, bool>{{"g-work", false},
                                                                       {"g-anon", false},
                                                                       {"apple:HOME", true},
                                                                       {"apple:READONLY", false},
                                                                       {"apple:GONE", false}}));
    EXPECT_TRUE(full.canWrite("apple:HOME"));
    EXPECT_FALSE(full.canWrite("never-connected"));

    const auto writeOnly =
        CalendarWriteResolution::snapshot(accounts, LocalCalendarAuthorization::writeOnly, facts);
    EXPECT_FALSE(writeOnly.canWrite("apple:HOME"));
    const auto unknown = CalendarWriteResolution::snapshot({work}, std::nullopt, facts);
    EXPECT_TRUE(unknown.canWrite("g-work"));

    EXPECT_EQ(CalendarWriteResolution::resolve(appleAccount("HOME"), facts), "Home");
    EXPECT_EQ(CalendarWriteResolution::resolve(noEmail, facts), "g-anon");
}

TEST(CalendarWriteFailureReason, EveryWriterErrorHasItsWord) {
    using namespace calendar_write_resolution_test;
    struct Case {
        std::exception_ptr error;
        CalendarWriteFailureReason reason;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(
             LocalCalendarWriteError(LocalCalendarWriteError::Kind::saveFailed)),
         CalendarWriteFailureReason::saveFailed},
        {std::make_exception_ptr(
             LocalCalendarWriteError(LocalCalendarWriteError::Kind::noWritableCalendar)),
         CalendarWriteFailureReason::noWritableCalendar},
        {std::make_exception_ptr(
             LocalCalendarWriteError(LocalCalendarWriteError::Kind::writeUnauthorized)),
         CalendarWriteFailureReason::writeUnauthorized},
        {std::make_exception_ptr(TembraError(Auth::InsufficientScope{{"s"}, {}})),
         CalendarWriteFailureReason::insufficientScope},
        {std::make_exception_ptr(TembraError(Auth::RateLimited{30})),
         CalendarWriteFailureReason::limitedByGoogle},
        {std::make_exception_ptr(GoogleCalendarWriteRefused(
             {"forbiddenForNonOrganizer", GoogleAPIErrorReason::Kind::refused})),
         CalendarWriteFailureReason::refusedByGoogle},
        {std::make_exception_ptr(TembraError(Auth::tokenRefreshFailed)),
         CalendarWriteFailureReason::authDead},
        {std::make_exception_ptr(CalendarClientError(CalendarClientError::Kind::authExpired)),
         CalendarWriteFailureReason::authDead},
        {std::make_exception_ptr(TembraError(Auth::networkFailed)),
         CalendarWriteFailureReason::unknown},
        {std::make_exception_ptr(std::runtime_error("Could not connect to server")),
         CalendarWriteFailureReason::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendarWriteFailureReason(c.error), c.reason) << rawValue(c.reason);

    std::unordered_set<CalendarWriteFailureReason> seen;
    for (const char* text :
         {"writeUnauthorized", "noWritableCalendar", "saveFailed", "insufficientScope", "authDead",
          "limitedByGoogle", "refusedByGoogle", "unknown"}) {
        const auto reason = calendarWriteFailureReasonFromRawValue(text);
        ASSERT_TRUE(reason) << text;
        EXPECT_EQ(rawValue(*reason), text);
        seen.insert(*reason);
    }
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(calendarWriteFailureReasonFromRawValue("Unknown"), std::nullopt);
    EXPECT_EQ(std::hash<CalendarWriteFailureReason>()(CalendarWriteFailureReason::authDead),
              std::hash<std::string_view>()("authDead"));

    EXPECT_EQ(GoogleCalendarWriteRefused({"a", GoogleAPIErrorReason::Kind::refused}),
              GoogleCalendarWriteRefused({"a", GoogleAPIErrorReason::Kind::refused}));
    EXPECT_FALSE(GoogleCalendarWriteRefused({"a", GoogleAPIErrorReason::Kind::refused}) ==
                 GoogleCalendarWriteRefused({"a", GoogleAPIErrorReason::Kind::scope}));
}

}  // namespace TembraCore
