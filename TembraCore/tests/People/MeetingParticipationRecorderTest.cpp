#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace meeting_participation_recorder_test {

using Testing::PeopleStore;

// The "Submit Income Taxes" item of the shared calendar fixture, with its organizer and attendee,
// as the event resolver hands it over.
ResolvedMeetingEvent fixtureEvent() {
    std::ifstream file(std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/calendar/test2.ics");
    EXPECT_TRUE(file.good());
    ResolvedMeetingEvent event;
    event.id = "local-1";
    event.sourceSub = "google-sub";
    event.sourceEventId = "event-1";
    bool inside = false;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "BEGIN:VTODO")
            inside = true;
        if (!inside)
            continue;
        if (line == "END:VTODO")
            break;
        const auto colon = line.find(':');
        const auto name = line.substr(0, colon);
        const auto value = line.substr(colon + 1);
        const auto mail = line.substr(line.find("MAILTO:") + 7);
        if (name == "UID") {
            event.icalUid = value;
        } else if (name == "SUMMARY") {
            event.title = value;
        } else if (name.starts_with("DUE")) {
            std::tm due{};
            std::istringstream(value) >> std::get_time(&due, "%Y%m%dT%H%M%S");
            event.startsAtMs = static_cast<std::int64_t>(timegm(&due)) * 1000;
        } else if (name.starts_with("ORGANIZER")) {
            RemoteAttendee organizer;
            organizer.email = mail;
            organizer.isOrganizer = true;
            organizer.responseStatus = "accepted";
            event.attendees.push_back(organizer);
        } else if (name.starts_with("ATTENDEE")) {
            RemoteAttendee attendee;
            attendee.email = mail;
            if (name.find("PARTSTAT=ACCEPTED") != std::string::npos)
                attendee.responseStatus = "accepted";
            event.attendees.push_back(attendee);
        }
    }
    return event;
}

class MeetingParticipationRecorderTest : public ::testing::Test {
  protected:
    PeopleStore store;
    Testing::LogCapture logs;

    std::int64_t rows(const std::string& table) {
        return store.database.count("SELECT COUNT(*) FROM " + table);
    }

    std::vector<PersonParticipation> participationsOf(const std::string& personId) {
        std::vector<PersonParticipation> found;
        for (const auto& row : store.database.rows(
                 "SELECT * FROM person_participations WHERE person_id = ? AND deleted_at IS NULL",
                 {personId}))
            found.push_back(PersonParticipation::fromRow(row));
        return found;
    }
};

TEST_F(MeetingParticipationRecorderTest, RecordsTheFixtureEventsAttendeesWithTheUserMarked) {
    const auto event = fixtureEvent();
    ASSERT_EQ(event.attendees.size(), 2u);
    ASSERT_EQ(event.icalUid, "uid4@host1.com");
    store.connectAccount("google-sub", " JQPublic@Host.com ");

    auto recorder = store.recorder();
    Async::blockOn([&] { return recorder.recordParticipation(event, {"rec-1"}); });

    const auto organizer = store.persons->person("unclesam@us.gov");
    const auto self = store.persons->person("jqpublic@host.com");
    ASSERT_TRUE(organizer && self);
    EXPECT_EQ(self->rawEmail, "jqpublic@host.com");
    EXPECT_EQ(self->meetingCount, 1);
    EXPECT_EQ(self->firstSeenAtMs, event.startsAtMs);
    EXPECT_EQ(self->lastSeenAtMs, event.startsAtMs);

    const auto selfRows = participationsOf(self->id);
    ASSERT_EQ(selfRows.size(), 1u);
    EXPECT_TRUE(selfRows[0].isSelf);
    EXPECT_FALSE(selfRows[0].isOrganizer);
    EXPECT_EQ(selfRows[0].transcriptionId, "rec-1");
    EXPECT_EQ(selfRows[0].icalUid, "uid4@host1.com");
    EXPECT_EQ(selfRows[0].eventSnapshotTitle, "Submit Income Taxes");
    EXPECT_EQ(selfRows[0].responseStatus, "accepted");
    const auto organizerRows = participationsOf(organizer->id);
    ASSERT_EQ(organizerRows.size(), 1u);
    EXPECT_TRUE(organizerRows[0].isOrganizer);
    EXPECT_FALSE(organizerRows[0].isSelf);
    EXPECT_TRUE(store.participations->hasSelfParticipation("rec-1"));

    // The outbox payloads carry the flags as JSON Booleans.
    const auto payload = store.database.rows(
        "SELECT payload_json FROM sync_queue WHERE table_name = 'person_participations' AND "
        "row_id = ?",
        {selfRows[0].id});
    ASSERT_EQ(payload.size(), 1u);
    const auto json = payload[0].text("payload_json");
    EXPECT_NE(json.find("\"is_self\":true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"is_organizer\":false"), std::string::npos) << json;
    EXPECT_NE(json.find("\"is_optional\":false"), std::string::npos) << json;

    EXPECT_NE(logs.text().find("record-time participations: transcription=rec-1 attendees=2 "
                               "personsCreated=2 personsReused=0 participationsUpserted=2 "
                               "malformedSkips=0"),
              std::string::npos);
}

TEST_F(MeetingParticipationRecorderTest, RepeatWritesAndQueuesNothing) {
    const auto event = fixtureEvent();
    auto recorder = store.recorder();
    recorder.record(event, "rec-1");
    const auto outbox = store.database.rows("SELECT * FROM sync_queue ORDER BY id");
    const auto versions = store.database.rows(
        "SELECT id, version FROM persons UNION ALL SELECT id, version FROM person_participations "
        "ORDER BY id");

    recorder.record(event, "rec-1");
    EXPECT_EQ(store.database.rows("SELECT * FROM sync_queue ORDER BY id").size(), outbox.size());
    EXPECT_EQ(store.database.rows("SELECT MAX(id) AS id FROM sync_queue")[0].integer("id"),
              outbox.back().integer("id"));
    const auto after = store.database.rows(
        "SELECT id, version FROM persons UNION ALL SELECT id, version FROM person_participations "
        "ORDER BY id");
    ASSERT_EQ(after.size(), versions.size());
    for (std::size_t index = 0; index < after.size(); ++index)
        EXPECT_EQ(after[index].integer("version"), versions[index].integer("version"));
    EXPECT_NE(logs.text().find("personsCreated=0 personsReused=2 participationsUpserted=0"),
              std::string::npos);
}

TEST_F(MeetingParticipationRecorderTest, AnEarlierOccurrenceNeverOverwritesALaterOne) {
    auto later = fixtureEvent();
    later.attendees.resize(1);
    later.startsAtMs = 2'000'000;
    later.title = "Later";
    auto earlier = later;
    earlier.sourceEventId = "event-0";
    earlier.startsAtMs = 1'000'000;
    earlier.title = "Earlier";
    earlier.attendees[0].isOptional = true;

    auto recorder = store.recorder();
    recorder.record(later, "rec-later");
    recorder.record(earlier, "rec-earlier");

    const auto person = store.persons->person("unclesam@us.gov");
    const auto rows = participationsOf(person->id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].eventSnapshotStartMs, 2'000'000);
    EXPECT_EQ(rows[0].eventSnapshotTitle, "Later");
    EXPECT_EQ(rows[0].sourceEventId, "event-1");
    EXPECT_FALSE(rows[0].isOptional);
    EXPECT_EQ(rows[0].transcriptionId, "rec-earlier");
    EXPECT_EQ(rows[0].version, 2);
    // The person's span still moves outward.
    EXPECT_EQ(person->firstSeenAtMs, 1'000'000);
    EXPECT_EQ(person->lastSeenAtMs, 2'000'000);
}

TEST_F(MeetingParticipationRecorderTest, AnEventWithoutAttendeesFallsBackToTheUser) {
    ResolvedMeetingEvent event;
    event.title = "Solo";
    event.sourceEventId = "solo-1";

    store.recorder().record(event, "rec-none");
    store.recorder(SelfIdentity{"user-sub", "Me", "  \n"}).record(event, "rec-none");
    EXPECT_EQ(rows("persons"), 0);
    EXPECT_EQ(rows("sync_queue"), 0);
    EXPECT_EQ(logs.text().find("record-time"), std::string::npos);

    store.recorder(SelfIdentity{"user-sub", "  Me  ", " Me@Example.com "}).record(event, "rec-1");
    const auto self = store.persons->person("me@example.com");
    ASSERT_TRUE(self);
    EXPECT_EQ(self->displayName, "Me");
    const auto selfRows = participationsOf(self->id);
    ASSERT_EQ(selfRows.size(), 1u);
    EXPECT_TRUE(selfRows[0].isSelf);
    EXPECT_EQ(selfRows[0].transcriptionId, "rec-1");
    EXPECT_EQ(store.persons->selfPersonId(), self->id);
}

TEST_F(MeetingParticipationRecorderTest, AStandAloneEventRecordedTwiceKeepsOneParticipation) {
    ResolvedMeetingEvent event;
    event.id = "rec-solo";
    event.title = "Quick recording";
    const SelfIdentity me{"user-sub", "Me", "me@example.com"};

    store.recorder(me).record(event, "rec-solo");
    const auto versions = store.database.count("SELECT SUM(version) FROM person_participations");
    store.recorder(me).record(event, "rec-solo");

    const auto self = store.persons->person("me@example.com");
    ASSERT_TRUE(self);
    const auto selfRows = participationsOf(self->id);
    ASSERT_EQ(selfRows.size(), 1u);
    EXPECT_EQ(selfRows[0].sourceEventId, "rec-solo");
    EXPECT_EQ(store.database.count("SELECT SUM(version) FROM person_participations"), versions);
    EXPECT_EQ(store.persons->fetch(self->id)->meetingCount, 1);
}

TEST_F(MeetingParticipationRecorderTest, MalformedAttendeesAreCountedAndSkipped) {
    auto event = fixtureEvent();
    RemoteAttendee noEmail;
    RemoteAttendee blank;
    blank.email = "   ";
    RemoteAttendee noDomain;
    noDomain.email = "someone@";
    event.attendees = {noEmail, blank, noDomain};
    store.recorder().record(event, "rec-1");
    EXPECT_EQ(rows("persons"), 0);
    EXPECT_NE(logs.text().find("attendees=3 personsCreated=0 personsReused=0 "
                               "participationsUpserted=0 malformedSkips=3"),
              std::string::npos);
}

TEST_F(MeetingParticipationRecorderTest, AnOverlongAttendeeListIsCut) {
    auto event = fixtureEvent();
    event.attendees.assign(MeetingParticipationRecorder::maxAttendees + 5, event.attendees[1]);
    store.recorder().record(event, "rec-1");
    const auto text = logs.text();
    EXPECT_NE(text.find("attendee list cut from 1005 to 1000"), std::string::npos);
    EXPECT_NE(text.find("attendees=1000 personsCreated=1 personsReused=999"), std::string::npos);
}

TEST_F(MeetingParticipationRecorderTest, AnAddressWhoseOwnerWasMergedRecordsOnTheSurvivor) {
    const auto survivor = store.person("sam@work.example");
    const auto loser = store.person("unclesam@us.gov");
    store.merge(loser, survivor.id);

    store.recorder().record(fixtureEvent(), "rec-1");
    EXPECT_EQ(store.persons->person("unclesam@us.gov"), std::nullopt);
    EXPECT_EQ(rows("persons WHERE canonical_email = 'unclesam@us.gov'"), 1);
    const auto survivorRows = participationsOf(survivor.id);
    ASSERT_EQ(survivorRows.size(), 1u);
    EXPECT_TRUE(survivorRows[0].isOrganizer);
    EXPECT_EQ(store.persons->fetch(survivor.id)->meetingCount, 1);
}

TEST(RemoteAttendeeJSONTest, StoredFormRoundTripsAndRefusesMissingFlags) {
    RemoteAttendee full;
    full.email = "ann@example.com";
    full.displayName = "Ann";
    full.responseStatus = "accepted";
    full.isOrganizer = true;
    full.comment = "late";
    full.additionalGuests = 2;
    RemoteAttendee bare;
    bare.isSelf = true;
    const auto text = attendeesJSONText({full, bare});
    EXPECT_EQ(text.substr(text.find("},{")),
              R"(},{"isOptional":false,"isOrganizer":false,"isResource":false,"isSelf":true}])");
    EXPECT_EQ(decodeAttendeesJSON(text), (std::vector<RemoteAttendee>{full, bare}));

    EXPECT_TRUE(decodeAttendeesJSON(std::nullopt).empty());
    EXPECT_TRUE(decodeAttendeesJSON("not json").empty());
    EXPECT_TRUE(
        decodeAttendeesJSON(R"([{"email":"a@b.c","isSelf":false,"isOptional":false}])").empty());
    EXPECT_EQ(
        decodeAttendeesJSON(R"([{"isSelf":false,"isOptional":true,"isOrganizer":false,"extra":1}])")
            .at(0)
            .isOptional,
        true);
}

}  // namespace meeting_participation_recorder_test
}  // namespace TembraCore
