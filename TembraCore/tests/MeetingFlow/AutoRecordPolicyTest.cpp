#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/MeetingFlow/AutoRecordPolicy.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {
namespace auto_record_policy_test {

using D = AutoRecordDecision;
using R = CalendarSelfResponse;
using Mode = MeetingDetectionMode;

constexpr std::int64_t kS = 10'000'000;  // the event's start, ms

UpcomingEvent meeting(std::string id, std::int64_t startsAt = kS,
                      MeetingCandidateFacts facts = {R::accepted, true, false}) {
    UpcomingEvent e;
    e.id = std::move(id);
    e.title = "Title " + e.id;
    e.startsAtMs = startsAt;
    e.endsAtMs = startsAt + 1'800'000;
    e.candidateFacts = facts;
    return e;
}

AutoRecordCandidate calendarCandidate(const UpcomingEvent& e) {
    return {AutoRecordSubject::calendar(e.id), e.title, e.startsAtMs,
            e.endsAtMs.value_or(e.startsAtMs + 600'000)};
}

AutoRecordPolicy::Input at(std::int64_t now, std::vector<UpcomingEvent> events,
                           Mode mode = Mode::prompt) {
    AutoRecordPolicy::Input input;
    input.now = now;
    input.events = std::move(events);
    input.mode = mode;
    return input;
}

TEST(AutoRecordPolicyTest, EventQualifiesInsideItsWindowWithEvidence) {
    struct Case {
        const char* name;
        UpcomingEvent event;
        std::int64_t now;
        bool expected;
    };
    auto allDay = meeting("a");
    allDay.isAllDay = true;
    const std::vector<Case> cases = {
        {"30 s before", meeting("a"), kS - 30'000, true},
        {"30,001 ms before", meeting("a"), kS - 30'001, false},
        {"10 min after", meeting("a"), kS + 600'000, true},
        {"10 min 1 ms after", meeting("a"), kS + 600'001, false},
        {"all day", allDay, kS, false},
        {"alone, no link", meeting("a", kS, {R::accepted, false, false}), kS, false},
        {"link only, unknown", meeting("a", kS, {R::unknown, false, true}), kS, true},
        {"tentative", meeting("a", kS, {R::tentative, true, false}), kS, true},
        {"declined", meeting("a", kS, {R::declined, true, true}), kS, false},
        {"pending", meeting("a", kS, {R::pending, true, true}), kS, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoRecordPolicy::qualifies(c.event, c.now), c.expected) << c.name;

    EXPECT_EQ(calendarSelfResponse("needsAction"), R::pending);
    EXPECT_EQ(calendarSelfResponse("Accepted"), R::unknown);
    EXPECT_EQ(calendarSelfResponse(std::nullopt), R::unknown);
    EXPECT_EQ(calendarSelfResponseFromRawValue("tentative"), R::tentative);
}

TEST(AutoRecordPolicyTest, Decisions) {
    const MeetingSignalCandidate zoom{"us.zoom.xos", "Zoom", MeetingAppTier::dedicated};
    const auto a = meeting("a");
    const auto b = meeting("b");
    auto keyed = meeting("k");
    keyed.sourceKey = CalendarSourceKey::source("sub", "k");
    auto noEnd = meeting("n");
    noEnd.endsAtMs.reset();
    auto with = [](AutoRecordPolicy::Input input, auto change) {
        change(input);
        return input;
    };
    const AutoRecordCandidate zoomPrompt{AutoRecordSubject::signal("us.zoom.xos"), "Zoom",
                                         std::nullopt, kS + 1'800'000};
    struct Case {
        const char* name;
        AutoRecordPolicy::Input input;
        D expected;
    };
    const std::vector<Case> cases = {
        {"off", at(kS, {a}, Mode::off), D::none()},
        {"meetings mode off", with(at(kS, {a}), [](auto& i) { i.isMeetingsModeEnabled = false; }),
         D::none()},
        {"start suppressed", with(at(kS, {a}), [](auto& i) { i.isRecordStartSuppressed = true; }),
         D::none()},
        {"prompt mode", at(kS, {a}), D::prompt(calendarCandidate(a))},
        {"no end snoozes 10 min", at(kS, {noEnd}), D::prompt(calendarCandidate(noEnd))},
        {"same start: smaller id", at(kS, {b, a}), D::prompt(calendarCandidate(a))},
        {"earlier start wins", at(kS, {a, meeting("z", kS - 1)}),
         D::prompt(calendarCandidate(meeting("z", kS - 1)))},
        {"auto start on time", at(kS + 60'000, {a}, Mode::autoStart),
         D::countdown(calendarCandidate(a), kS + 65'000)},
        {"auto start a minute late", at(kS + 60'001, {a}, Mode::autoStart),
         D::prompt(calendarCandidate(a))},
        {"auto start late but attended",
         with(at(kS + 60'001, {a}, Mode::autoStart), [](auto& i) { i.attendedEventIds = {"a"}; }),
         D::countdown(calendarCandidate(a), kS + 65'001)},
        {"armed event blocks the signal",
         with(at(kS, {a}),
              [&](auto& i) {
                  i.armedEventIds = {"a"};
                  i.signal = zoom;
              }),
         D::none()},
        {"snoozed event", with(at(kS, {a}), [](auto& i) { i.snoozes.snooze("event:a", kS + 1); }),
         D::none()},
        {"recorded key",
         with(at(kS, {keyed}), [&](auto& i) { i.recordedMeetingKeys = {*keyed.sourceKey}; }),
         D::none()},
        {"signal alone", with(at(kS, {}), [&](auto& i) { i.signal = zoom; }),
         D::prompt(zoomPrompt)},
        {"signal in auto start is still a prompt",
         with(at(kS, {}, Mode::autoStart), [&](auto& i) { i.signal = zoom; }),
         D::prompt(zoomPrompt)},
        {"signal snoozed",
         with(at(kS, {}),
              [&](auto& i) {
                  i.signal = zoom;
                  i.snoozes.snooze("app:us.zoom.xos", kS + 1);
              }),
         D::none()},
        {"ad-hoc recording: no hand-over", with(at(kS, {a}), [](auto& i) { i.isRecording = true; }),
         D::none()},
        {"hand-over skips the in-flight key",
         with(at(kS, {keyed, a}),
              [&](auto& i) {
                  i.isRecording = true;
                  i.inFlightMeeting = keyed.sourceKey;
              }),
         D::handover(calendarCandidate(a))},
        {"declined hand-over not offered again",
         with(at(kS, {keyed, a}),
              [&](auto& i) {
                  i.isRecording = true;
                  i.inFlightMeeting = keyed.sourceKey;
                  i.declinedHandoverEventIds = {"a"};
              }),
         D::none()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AutoRecordPolicy::decide(c.input), c.expected);
    }
}

TEST(MeetingCandidateFactsTest, ReadsAttendeesLinkAndLocation) {
    const auto attendees = [](std::vector<RemoteAttendee> list) {
        return std::optional<std::string>(attendeesJSONText(list));
    };
    RemoteAttendee self;
    self.isSelf = true;
    self.responseStatus = "tentative";
    RemoteAttendee other;
    other.email = "b@example.com";
    struct Case {
        const char* name;
        std::optional<std::string> attendeesJson, joinUrl, location, description;
        MeetingCandidateFacts expected;
    };
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"undecodable", "{not json", std::nullopt, std::nullopt, std::nullopt, {}},
        {"self and other",
         attendees({other, self}),
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {R::tentative, true, false}},
        {"self only",
         attendees({self}),
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {R::tentative, false, false}},
        {"join link",
         std::nullopt,
         "https://meet.example/x",
         std::nullopt,
         std::nullopt,
         {R::unknown, false, true}},
        {"blank join link, plain location", std::nullopt, " \n\t", "Room 4", std::nullopt, {}},
        {"capital location link",
         std::nullopt,
         std::nullopt,
         "Join HTTPS://x.example",
         std::nullopt,
         {R::unknown, false, true}},
        {"link only in description",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "https://x.example",
         {}},
    };
    for (const Case& c : cases) {
        CalendarEvent event("e", "T");
        event.attendeesJson = c.attendeesJson;
        event.conferenceJoinUrl = c.joinUrl;
        event.location = c.location;
        event.description = c.description;
        EXPECT_EQ(MeetingCandidateFacts::fromEvent(event), c.expected) << c.name;
    }
}

TEST(MeetingDetectionSnoozeLedgerTest, NeverShortensAndPrunesAtExpiry) {
    MeetingDetectionSnoozeLedger ledger;
    EXPECT_TRUE(ledger.isEmpty());
    ledger.snooze("event:a", 100);
    ledger.snooze("event:a", 50);
    EXPECT_TRUE(ledger.isSnoozed("event:a", 99));
    EXPECT_FALSE(ledger.isSnoozed("event:a", 100));
    EXPECT_FALSE(ledger.isSnoozed("event:b", 0));
    ledger.snooze("app:x", 200);
    ledger.prune(100);
    EXPECT_EQ(ledger.expiries, (std::map<std::string, std::int64_t>{{"app:x", 200}}));
    EXPECT_EQ(AutoRecordSubject::calendar("a").snoozeKey(), "event:a");
    EXPECT_EQ(AutoRecordSubject::signal("x").snoozeKey(), "app:x");
}

TEST(MeetingDetectionSurfaceReducerTest, ReducesAndRaises) {
    using S = MeetingDetectionSurface;
    using K = S::Kind;
    using Raise = MeetingDetectionSurfaceRaise;
    const auto e = calendarCandidate(meeting("e"));
    const auto f = calendarCandidate(meeting("f"));
    const AutoRecordCandidate app{AutoRecordSubject::signal("x"), "X", std::nullopt, 1};
    struct Case {
        const char* name;
        S current;
        D decision;
        S next;
        std::optional<Raise> raised;
    };
    const std::vector<Case> cases = {
        {"hidden, none", S::hidden(), D::none(), S::hidden(), std::nullopt},
        {"calendar prompt", S::hidden(), D::prompt(e), {K::prompt, e, 0}, Raise::calendarPrompt},
        {"signal prompt", S::hidden(), D::prompt(app), {K::prompt, app, 0}, Raise::signalPrompt},
        {"prompt again", {K::prompt, e, 0}, D::prompt(e), {K::prompt, e, 0}, std::nullopt},
        {"countdown keeps its fire time",
         {K::countdown, e, 5},
         D::countdown(e, 9),
         {K::countdown, e, 5},
         std::nullopt},
        {"countdown survives own prompt",
         {K::countdown, e, 5},
         D::prompt(e),
         {K::countdown, e, 5},
         std::nullopt},
        {"countdown yields to another prompt",
         {K::countdown, e, 5},
         D::prompt(f),
         {K::prompt, f, 0},
         Raise::calendarPrompt},
        {"countdown for another subject",
         {K::countdown, e, 5},
         D::countdown(f, 9),
         {K::countdown, f, 9},
         Raise::countdown},
        {"prompt to countdown",
         {K::prompt, e, 0},
         D::countdown(e, 9),
         {K::countdown, e, 9},
         Raise::countdown},
        {"hand-over kept", {K::handover, e, 0}, D::handover(e), {K::handover, e, 0}, std::nullopt},
        {"hand-over replaced",
         {K::handover, e, 0},
         D::handover(f),
         {K::handover, f, 0},
         Raise::handover},
        {"countdown to hand-over",
         {K::countdown, e, 5},
         D::handover(e),
         {K::handover, e, 0},
         Raise::handover},
        {"closes", {K::prompt, e, 0}, D::none(), S::hidden(), std::nullopt},
        {"switching holds on none", S::switching(e), D::none(), S::switching(e), std::nullopt},
        {"switching holds on prompt", S::switching(e), D::prompt(f), S::switching(e), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const S next = MeetingDetectionSurfaceReducer::reduce(c.current, c.decision);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(MeetingDetectionSurfaceReducer::raise(c.current, next), c.raised);
    }
    const S countdown{K::countdown, e, 10'000};
    EXPECT_EQ(countdown.countdownSecondsRemaining(5'999), 5);
    EXPECT_EQ(countdown.countdownSecondsRemaining(6'000), 4);
    EXPECT_EQ(countdown.countdownSecondsRemaining(20'000), 0);
    EXPECT_FALSE(countdown.isCountdownDue(9'999));
    EXPECT_TRUE(countdown.isCountdownDue(10'000));
    EXPECT_EQ((S{K::prompt, e, 0}.countdownSecondsRemaining(0)), std::nullopt);
    EXPECT_EQ(S::hidden().currentCandidate(), std::nullopt);
}

TEST(MeetingDetectionCadenceTest, IntervalFollowsTheNextStart) {
    const std::int64_t now = kS;
    auto allDay = meeting("d", now + 30'000);
    allDay.isAllDay = true;
    struct Case {
        const char* name;
        std::vector<UpcomingEvent> events;
        std::optional<std::int64_t> offset;
        std::int64_t interval;
    };
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt, 60'000},
        {"in 45 s", {meeting("a", now + 45'000)}, 45'000, 5'000},
        {"in 60 s", {meeting("a", now + 60'000)}, 60'000, 5'000},
        {"in 5 min", {meeting("a", now + 300'000)}, 300'000, 15'000},
        {"in 10 min 1 ms", {meeting("a", now + 600'001)}, 600'001, 60'000},
        {"in 2 h", {meeting("a", now + 7'200'000)}, 7'200'000, 60'000},
        {"started 3 min ago", {meeting("a", now - 180'000)}, -180'000, 5'000},
        {"started 11 min ago", {meeting("a", now - 660'000)}, std::nullopt, 60'000},
        {"all day ignored", {allDay}, std::nullopt, 60'000},
        {"nearest of several",
         {meeting("a", now + 7'200'000), meeting("b", now + 300'000)},
         300'000,
         15'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto offset = MeetingDetectionCadence::nextStartOffsetMs(c.events, now);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(MeetingDetectionCadence::intervalMs(offset), c.interval);
    }
}

}  // namespace auto_record_policy_test
}  // namespace TembraCore
