#include <gtest/gtest.h>

#include "TembraCore/MeetingFlow/ResolvedMeetingEvent.h"

namespace TembraCore {
namespace resolved_meeting_event_test {

constexpr std::int64_t tenOClock = 1'700'000'000'000;

struct TimingCase {
    const char* name;
    std::optional<std::int64_t> start;
    bool isAllDay;
    std::int64_t now;
    ConsentPromptTiming expected;
};

TEST(ConsentPromptTimingTest, ClassifiesTheWindowClosedAtBothEnds) {
    const TimingCase cases[] = {
        {"exactly 30 s before", tenOClock, false, tenOClock - 30'000,
         ConsentPromptTiming::startingNow()},
        {"just over 30 s before", tenOClock, false, tenOClock - 30'001,
         ConsentPromptTiming::scheduled(tenOClock, false)},
        {"exactly ten minutes after", tenOClock, false, tenOClock + 600'000,
         ConsentPromptTiming::startingNow()},
        {"just over ten minutes after", tenOClock, false, tenOClock + 600'001,
         ConsentPromptTiming::scheduled(tenOClock, false)},
        {"all-day at its start", tenOClock, true, tenOClock,
         ConsentPromptTiming::scheduled(tenOClock, true)},
        {"all-day without start", std::nullopt, true, tenOClock, ConsentPromptTiming::unknown()},
        {"no start", std::nullopt, false, tenOClock, ConsentPromptTiming::unknown()},
    };
    for (const TimingCase& c : cases)
        EXPECT_EQ(ConsentPromptTiming::classify(c.start, c.isAllDay, c.now), c.expected) << c.name;
}

TEST(ConsentPromptTimingTest, StartingNowCarriesNoStart) {
    EXPECT_EQ(ConsentPromptTiming::classify(tenOClock, false, tenOClock),
              ConsentPromptTiming::classify(tenOClock + 20'000, false, tenOClock));
}

TEST(ConsentDenyReasonTest, RawValuesRoundTripAndOthersGiveNothing) {
    for (ConsentDenyReason reason :
         {ConsentDenyReason::perPersonNeverRecord, ConsentDenyReason::globalNeverRecord,
          ConsentDenyReason::userDeclined})
        EXPECT_EQ(consentDenyReasonFromRawValue(rawValue(reason)), reason);
    EXPECT_EQ(consentDenyReasonFromRawValue("UserDeclined"), std::nullopt);
    EXPECT_EQ(consentDenyReasonFromRawValue(""), std::nullopt);
}

ResolvedMeetingEvent standup() {
    ResolvedMeetingEvent event;
    event.id = "evt-1";
    event.title = "Standup";
    event.sourceSub = "sub-a";
    event.sourceEventId = "remote-7";
    event.icalUid = "uid-7";
    event.startsAtMs = tenOClock;
    event.isAllDay = true;
    event.organizerEmail = "Boss@Example.com";
    event.language = "de";
    event.classSessionId = "class-3";
    event.attendees = {
        RemoteAttendee{"Ann@Example.com", "Ann", "accepted", false},
        RemoteAttendee{std::nullopt, "Bob", std::nullopt, false},
        RemoteAttendee{"Ann@Example.com", "Ann", "accepted", true},
    };
    return event;
}

TEST(ResolvedMeetingEventTest, PersonRefsCopyEveryAttendeeUnchanged) {
    const std::vector<PersonRef> expected = {
        {"Ann@Example.com", "Ann"}, {std::nullopt, "Bob"}, {"Ann@Example.com", "Ann"}};
    EXPECT_EQ(standup().personRefs(), expected);
}

TEST(ResolvedMeetingEventTest, RecordingContextCopiesTheEventAndCountsAttendees) {
    RecordingContext expected;
    expected.sourceSub = "sub-a";
    expected.sourceEventId = "remote-7";
    expected.icalUid = "uid-7";
    expected.calendarEventId = "evt-1";
    expected.classSessionId = "class-3";
    expected.eventSnapshotTitle = "Standup";
    expected.eventSnapshotStartMs = tenOClock;
    expected.eventSnapshotOrganizerEmail = "Boss@Example.com";
    expected.language = "de";
    expected.otherAttendeeCount = 3;
    EXPECT_EQ(standup().recordingContext(), expected);

    ResolvedMeetingEvent bare;
    bare.id = "v";
    EXPECT_TRUE(bare.personRefs().empty());
    EXPECT_EQ(bare.recordingContext().otherAttendeeCount, 0);
    EXPECT_EQ(bare.recordingContext().eventSnapshotStartMs, std::nullopt);
}

TEST(ConsentAskContextTest, TakesTitleAndTimingFromTheEventAndCountsFromTheGate) {
    ResolvedMeetingEvent event = standup();
    event.isAllDay = false;
    EXPECT_EQ(ConsentAskContext::fromEvent(event, tenOClock - 10'000, 1, 4),
              (ConsentAskContext{"Standup", 1, 4, ConsentPromptTiming::startingNow()}));
}

}  // namespace resolved_meeting_event_test
}  // namespace TembraCore
