#include "TembraCore/Models/SpeakerRecords.h"

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

SpeakerAttribution SpeakerAttribution::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    SpeakerAttribution record;
    record.transcriptionId = text(row, "transcription_id");
    record.subSpeakerId = text(row, "sub_speaker_id");
    record.personId = optionalText(row, "person_id");
    readEnvelope(row, record);
    return record;
}

ColumnValues SpeakerAttribution::columnValues() const {
    return RowReading::columnsWithEnvelope(*this, {{"transcription_id", transcriptionId},
                                                   {"sub_speaker_id", subSpeakerId},
                                                   {"person_id", RowReading::value(personId)}});
}

KnownSpeaker KnownSpeaker::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    KnownSpeaker record;
    record.id = text(row, "id");
    record.name = text(row, "name");
    record.embedding = blob(row, "embedding");
    record.personId = optionalText(row, "person_id");
    record.createdAtMs = integer(row, "created_at_ms");
    record.updatedAtMs = integer(row, "updated_at_ms");
    return record;
}

ColumnValues KnownSpeaker::columnValues() const {
    return {{"id", id},
            {"name", name},
            {"embedding", embedding},
            {"person_id", RowReading::value(personId)},
            {"created_at_ms", createdAtMs},
            {"updated_at_ms", updatedAtMs}};
}

}  // namespace TembraCore
