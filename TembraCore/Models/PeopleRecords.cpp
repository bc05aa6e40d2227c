#include "TembraCore/Models/PeopleRecords.h"

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

using namespace RowReading;

Person Person::make(std::optional<std::string> canonicalEmail,
                    std::int64_t canonicalizationVersion) {
    Person person;
    person.canonicalEmail = std::move(canonicalEmail);
    person.canonicalizationVersion = canonicalizationVersion;
    return person;
}

Person Person::fromRow(const SQLite::Row& row) {
    Person person;
    person.canonicalEmail = optionalText(row, "canonical_email");
    person.canonicalizationVersion = integer(row, "canonicalization_version");
    person.rawEmail = optionalText(row, "raw_email");
    person.displayName = optionalText(row, "display_name");
    person.meetingCount = integer(row, "meeting_count");
    person.mergedIntoPersonId = optionalText(row, "merged_into_person_id");
    person.firstSeenAtMs = optionalInteger(row, "first_seen_at_ms");
    person.lastSeenAtMs = optionalInteger(row, "last_seen_at_ms");
    readEnvelope(row, person);
    return person;
}

ColumnValues Person::columnValues() const {
    return columnsWithEnvelope(*this, {{"canonical_email", value(canonicalEmail)},
                                       {"canonicalization_version", canonicalizationVersion},
                                       {"raw_email", value(rawEmail)},
                                       {"display_name", value(displayName)},
                                       {"meeting_count", meetingCount},
                                       {"merged_into_person_id", value(mergedIntoPersonId)},
                                       {"first_seen_at_ms", value(firstSeenAtMs)},
                                       {"last_seen_at_ms", value(lastSeenAtMs)}});
}

PersonParticipation PersonParticipation::make(std::string personId) {
    PersonParticipation participation;
    participation.personId = std::move(personId);
    return participation;
}

PersonParticipation PersonParticipation::fromRow(const SQLite::Row& row) {
    PersonParticipation participation;
    participation.personId = text(row, "person_id");
    participation.sourceEventId = optionalText(row, "source_event_id");
    participation.icalUid = optionalText(row, "ical_uid");
    participation.sourceSub = optionalText(row, "source_sub");
    participation.eventSnapshotTitle = optionalText(row, "event_snapshot_title");
    participation.eventSnapshotStartMs = optionalInteger(row, "event_snapshot_start_ms");
    participation.transcriptionId = optionalText(row, "transcription_id");
    participation.isOrganizer = boolean(row, "is_organizer");
    participation.isSelf = boolean(row, "is_self");
    participation.isOptional = boolean(row, "is_optional");
    participation.responseStatus = optionalText(row, "response_status");
    participation.participationRole = optionalText(row, "participation_role");
    readEnvelope(row, participation);
    return participation;
}

ColumnValues PersonParticipation::columnValues() const {
    return columnsWithEnvelope(*this, {{"person_id", personId},
                                       {"source_event_id", value(sourceEventId)},
                                       {"ical_uid", value(icalUid)},
                                       {"source_sub", value(sourceSub)},
                                       {"event_snapshot_title", value(eventSnapshotTitle)},
                                       {"event_snapshot_start_ms", value(eventSnapshotStartMs)},
                                       {"transcription_id", value(transcriptionId)},
                                       {"is_organizer", std::int64_t{isOrganizer}},
                                       {"is_self", std::int64_t{isSelf}},
                                       {"is_optional", std::int64_t{isOptional}},
                                       {"response_status", value(responseStatus)},
                                       {"participation_role", value(participationRole)}});
}

}  // namespace TembraCore
