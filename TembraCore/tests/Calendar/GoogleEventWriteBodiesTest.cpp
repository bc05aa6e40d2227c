#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/GoogleEventWriteBodies.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {
namespace google_event_write_bodies_test {

namespace Bodies = GoogleEventWriteBodies;

constexpr std::int64_t may1st13hUTC = 1'714'568'400'000;          // 2024-05-01T13:00:00Z
constexpr std::int64_t may1stBerlinMidnight = 1'714'514'400'000;  // 2024-05-01T00:00+02:00

CalendarEventDraft timedDraft() {
    CalendarEventDraft draft;
    draft.startsAtMs = may1st13hUTC;
    draft.endsAtMs = may1st13hUTC + 1'800'000;
    draft.timeZoneIdentifier = "Europe/Berlin";
    return draft;
}

CalendarEventDraft berlinAllDay() {
    CalendarEventDraft draft;
    draft.title = "Offsite";
    draft.isAllDay = true;
    draft.startsAtMs = may1stBerlinMidnight;
    draft.endsAtMs = may1stBerlinMidnight;
    draft.timeZoneIdentifier = "Europe/Berlin";
    return draft;
}

AttendeeDraft attendee(std::string email) {
    AttendeeDraft draft;
    draft.email = std::move(email);
    return draft;
}

}  // namespace google_event_write_bodies_test

TEST(GoogleEventWriteBodies, BareDraftInsertsThreeKeysAndPatchesClearLocationAndDescription) {
    using namespace google_event_write_bodies_test;
    CalendarEventDraft draft = timedDraft();
    draft.location = "   ";
    EXPECT_EQ(Bodies::insertBody(draft),
              R"({"end":{"dateTime":"2024-05-01T13:30:00Z","timeZone":"Europe/Berlin"},)"
              R"("start":{"dateTime":"2024-05-01T13:00:00Z","timeZone":"Europe/Berlin"},)"
              R"("summary":""})");
    EXPECT_EQ(
        Bodies::patchBody(draft),
        R"({"description":"",)"
        R"("end":{"date":null,"dateTime":"2024-05-01T13:30:00Z","timeZone":"Europe/Berlin"},)"
        R"("location":"",)"
        R"("start":{"date":null,"dateTime":"2024-05-01T13:00:00Z","timeZone":"Europe/Berlin"},)"
        R"("summary":""})");
}

TEST(GoogleEventWriteBodies, AllDayEndDateIsTheDayAfterTheLastDayInTheDraftsZone) {
    using namespace google_event_write_bodies_test;
    const CalendarEventDraft draft = berlinAllDay();
    EXPECT_EQ(Bodies::insertBody(draft),
              R"({"end":{"date":"2024-05-02"},"start":{"date":"2024-05-01"},"summary":"Offsite"})");
    EXPECT_EQ(Bodies::patchBody(draft),
              R"({"description":"","end":{"date":"2024-05-02","dateTime":null,"timeZone":null},)"
              R"("location":"","start":{"date":"2024-05-01","dateTime":null,"timeZone":null},)"
              R"("summary":"Offsite"})");

    // Read in UTC the Berlin midnight is still 30 April: the zone decides the date.
    CalendarEventDraft unknownZone = draft;
    unknownZone.timeZoneIdentifier = "Mars/Olympus";
    EXPECT_EQ(nlohmann::json::parse(Bodies::insertBody(unknownZone))["start"]["date"],
              "2024-04-30");
}

TEST(GoogleEventWriteBodies, TrimmedTextsAttendeesAndReminders) {
    using namespace google_event_write_bodies_test;
    AttendeeDraft full = attendee(" \n ada@example.org\t");
    full.displayName = "";
    full.responseStatus = "accepted";
    full.isOptional = true;
    full.isSelf = true;
    full.isOrganizer = true;
    full.comment = "late";
    full.additionalGuests = 2;
    full.isResource = true;

    CalendarEventDraft draft = timedDraft();
    draft.title = "Review";
    draft.location = "  Room 4 \n";
    draft.notes = "\tAgenda  ";
    draft.attendees = AttendeeListIntent::edited({full, attendee("  ")});
    draft.reminders = ReminderDraft::overridesOf({10, 10, 50'000, 30, -5});

    const auto insert = nlohmann::json::parse(Bodies::insertBody(draft));
    EXPECT_EQ(insert["location"], "Room 4");
    EXPECT_EQ(insert["description"], "Agenda");
    EXPECT_EQ(
        insert["attendees"].dump(),
        R"([{"additionalGuests":2,"comment":"late","displayName":"","email":"ada@example.org",)"
        R"("optional":true,"resource":true,"responseStatus":"accepted"}])");
    EXPECT_EQ(insert["reminders"].dump(),
              R"({"overrides":[{"method":"popup","minutes":10},{"method":"popup","minutes":30}],)"
              R"("useDefault":false})");

    struct Case {
        AttendeeListIntent intent;
        std::optional<std::string> insertAttendees;
        std::optional<std::string> patchAttendees;
    };
    const std::vector<Case> cases = {
        {AttendeeListIntent::untouched(), std::nullopt, std::nullopt},
        {AttendeeListIntent::edited({}), std::nullopt, "[]"},
        {AttendeeListIntent::edited({attendee(""), attendee(" ")}), std::nullopt, std::nullopt},
        {AttendeeListIntent::edited({attendee("b@x.org")}), R"([{"email":"b@x.org"}])",
         R"([{"email":"b@x.org"}])"},
    };
    for (const auto& c : cases) {
        CalendarEventDraft edited = timedDraft();
        edited.attendees = c.intent;
        const auto inserted = nlohmann::json::parse(Bodies::insertBody(edited));
        const auto patched = nlohmann::json::parse(Bodies::patchBody(edited));
        const auto text = [](const nlohmann::json& body) -> std::optional<std::string> {
            if (!body.contains("attendees"))
                return std::nullopt;
            return body["attendees"].dump();
        };
        EXPECT_EQ(text(inserted), c.insertAttendees) << edited.attendees.attendees.size();
        EXPECT_EQ(text(patched), c.patchAttendees) << edited.attendees.attendees.size();
    }

    CalendarEventDraft defaults = timedDraft();
    defaults.reminders = ReminderDraft::useDefault();
    EXPECT_EQ(nlohmann::json::parse(Bodies::patchBody(defaults))["reminders"].dump(),
              R"({"overrides":[],"useDefault":true})");
}

TEST(GoogleEventWriteBodies, SeriesAndReminderOnlyPatches) {
    using namespace google_event_write_bodies_test;
    constexpr std::int64_t may7thUTC = 1'715'040'000'000;
    const auto allDay = nlohmann::json::parse(
        Bodies::seriesPatchBody(berlinAllDay(), may7thUTC, may7thUTC + 86'400'000, true));
    EXPECT_EQ(allDay["start"].dump(), R"({"date":"2024-05-07","dateTime":null,"timeZone":null})");
    EXPECT_EQ(allDay["end"].dump(), R"({"date":"2024-05-08","dateTime":null,"timeZone":null})");
    EXPECT_EQ(allDay["summary"], "Offsite");

    const auto timed = nlohmann::json::parse(
        Bodies::seriesPatchBody(timedDraft(), may1st13hUTC, may1st13hUTC + 3'600'000, false));
    EXPECT_EQ(timed["end"].dump(),
              R"({"date":null,"dateTime":"2024-05-01T14:00:00Z","timeZone":"Europe/Berlin"})");

    EXPECT_EQ(Bodies::remindersPatchBody(ReminderDraft::unspecified()),
              R"({"reminders":{"overrides":[],"useDefault":false}})");
    EXPECT_EQ(Bodies::remindersPatchBody(ReminderDraft::useDefault()),
              R"({"reminders":{"overrides":[],"useDefault":true}})");
    EXPECT_EQ(Bodies::remindersPatchBody(ReminderDraft::overridesOf({5})),
              R"({"reminders":{"overrides":[{"method":"popup","minutes":5}],"useDefault":false}})");
}

TEST(GoogleEventWriteBodies, TextThatIsNotUTF8IsASerialisationError) {
    using namespace google_event_write_bodies_test;
    CalendarEventDraft draft = timedDraft();
    draft.title = "bad \xff byte";
    EXPECT_THROW(Bodies::insertBody(draft), nlohmann::json::exception);
    EXPECT_THROW(Bodies::patchBody(draft), nlohmann::json::exception);
}

TEST(GoogleEventWriteBodies, RepliesReadLeniently) {
    using namespace google_event_write_bodies_test;
    EXPECT_EQ(Bodies::eventId(R"({"id":"ev1","status":"confirmed"})"), "ev1");
    EXPECT_EQ(Bodies::eventId(R"({"status":"confirmed"})"), std::nullopt);
    EXPECT_EQ(Bodies::eventId(R"({"id":7})"), std::nullopt);
    for (const std::string notAnObject : {"", "not json", "[1]", "\"id\""}) {
        try {
            Bodies::eventId(notAnObject);
            ADD_FAILURE() << notAnObject;
        } catch (const TembraError& error) {
            EXPECT_EQ(error, TembraError(TembraError::Auth::networkFailed));
        }
    }

    EXPECT_EQ(Bodies::recurringEventId(R"({"recurringEventId":"series9"})"), "series9");
    EXPECT_EQ(Bodies::recurringEventId(R"({"id":"single"})"), std::nullopt);
    EXPECT_EQ(Bodies::recurringEventId("<html>"), std::nullopt);

    EXPECT_EQ(Bodies::seriesTimes(R"({"start":{"date":"2024-05-07"},"end":{"date":"2024-05-08"}})"),
              (Bodies::SeriesTimes{1'715'040'000'000, 1'715'126'400'000, true}));
    EXPECT_EQ(Bodies::seriesTimes(R"({"start":{"dateTime":"2024-05-01T15:00:00+02:00"},)"
                                  R"("end":{"dateTime":"2024-05-01T13:30:00Z"}})"),
              (Bodies::SeriesTimes{may1st13hUTC, may1st13hUTC + 1'800'000, false}));
    EXPECT_EQ(Bodies::seriesTimes(R"({"start":{"date":"2024-05-07"}})"), std::nullopt);
    EXPECT_EQ(Bodies::seriesTimes(R"({"start":{"date":"2024-05-07"},"end":"2024-05-08"})"),
              std::nullopt);
    EXPECT_EQ(Bodies::seriesTimes("garbage"), std::nullopt);
}

}  // namespace TembraCore
