#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarEditModel.h"

namespace calendar_edit_model_test {

using Minutes = std::vector<std::int64_t>;
using TembraCore::AttendeeDraft;
using TembraCore::AttendeeListIntent;
using TembraCore::ReminderDraft;

AttendeeDraft guest(std::string email) {
    AttendeeDraft draft;
    draft.email = std::move(email);
    return draft;
}

}  // namespace calendar_edit_model_test

TEST(CalendarEditModel, ReminderOverridesAreSanitisedAndIntentsStayDistinct) {
    using namespace calendar_edit_model_test;
    struct Case {
        Minutes in, out;
    };
    const std::vector<Case> cases = {
        {{-5, 10, 10, 40320, 40321, 0, 15, 30, 60}, {10, 40320, 0, 15, 30}},
        {{}, {}},
        {{45, 45, 10}, {45, 10}},
        {{1, 2, 3, 4, 5, 6, 1}, {1, 2, 3, 4, 5}},
        {{-1, 40321, INT64_MIN, INT64_MAX}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReminderDraft::sanitizedOverrides(c.in), c.out);

    EXPECT_EQ(ReminderDraft::unspecified().leadMinutes(), std::nullopt);
    EXPECT_EQ(ReminderDraft::useDefault().leadMinutes(), Minutes{});
    EXPECT_EQ(ReminderDraft::overridesOf({45, 45, 10}).leadMinutes(), (Minutes{45, 10}));

    const auto none = ReminderDraft::overridesOf({});
    EXPECT_NE(none, ReminderDraft::useDefault());
    EXPECT_NE(none, ReminderDraft::unspecified());
    EXPECT_NE(none, ReminderDraft::overridesOf({10}));
    EXPECT_EQ(ReminderDraft::useDefault(), (ReminderDraft{ReminderDraft::Kind::useDefault, {5}}));

    EXPECT_NE(AttendeeListIntent::untouched(), AttendeeListIntent::edited({}));
    EXPECT_EQ(AttendeeListIntent::untouched(),
              (AttendeeListIntent{false, {guest("ignored@example.com")}}));
    EXPECT_TRUE(AttendeeListIntent::untouched().emails().empty());
    EXPECT_EQ(AttendeeListIntent::edited({guest("b@x.org"), guest("a@x.org")}).emails(),
              (std::vector<std::string>{"b@x.org", "a@x.org"}));
}

TEST(CalendarEditModel, AttendeesFromTheSourceZonesAndNotificationRawValues) {
    using namespace calendar_edit_model_test;
    TembraCore::RemoteAttendee remote;
    remote.email = " ana@example.com ";
    remote.displayName = "Ana";
    remote.responseStatus = "tentative";
    remote.isOrganizer = true;
    remote.isOptional = true;
    remote.comment = "late";
    remote.additionalGuests = 1;
    const auto draft = AttendeeDraft::fromRemote(remote);
    ASSERT_TRUE(draft);
    EXPECT_EQ(*draft, (AttendeeDraft{" ana@example.com ", "Ana", "tentative", true, false, true,
                                     "late", 1, false}));
    for (const std::optional<std::string>& email :
         {std::optional<std::string>("  "), std::optional<std::string>("\n\t"),
          std::optional<std::string>(""), std::optional<std::string>()}) {
        remote.email = email;
        EXPECT_EQ(AttendeeDraft::fromRemote(remote), std::nullopt) << email.value_or("(absent)");
    }

    TembraCore::CalendarEventDraft event;
    event.timeZoneIdentifier = "Europe/Berlin";
    EXPECT_EQ(event.timeZone().timeZoneId(), "Europe/Berlin");
    event.timeZoneIdentifier = "Mars/Olympus";
    EXPECT_EQ(event.timeZone().timeZoneId(), "UTC");

    using TembraCore::AttendeeNotification;
    EXPECT_EQ(TembraCore::rawValue(AttendeeNotification::all), "all");
    EXPECT_EQ(TembraCore::attendeeNotificationFromRawValue("none"), AttendeeNotification::none);
    for (const char* text : {"All", "NONE", ""})
        EXPECT_EQ(TembraCore::attendeeNotificationFromRawValue(text), std::nullopt) << text;

    TembraCore::CalendarEventEdit edit;
    edit.eventId = "e1";
    edit.originalEndsAtMs = 3'600'000;
    edit.draft = event;
    auto moved = edit;
    moved.draft.startsAtMs = 60'000;
    EXPECT_NE(edit, moved);
    moved.draft.startsAtMs = 0;
    moved.scope = TembraCore::CalendarEditScope::allEvents;
    EXPECT_NE(edit, moved);
}
