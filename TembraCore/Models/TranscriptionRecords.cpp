#include "TembraCore/Models/TranscriptionRecords.h"

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

Transcription Transcription::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    Transcription record;
    record.sourceSub = optionalText(row, "source_sub");
    record.sourceEventId = optionalText(row, "source_event_id");
    record.icalUid = optionalText(row, "ical_uid");
    record.eventSnapshotTitle = optionalText(row, "event_snapshot_title");
    record.eventSnapshotStartMs = optionalInteger(row, "event_snapshot_start_ms");
    record.eventSnapshotOrganizerEmail = optionalText(row, "event_snapshot_organizer_email");
    record.calendarEventId = optionalText(row, "calendar_event_id");
    record.classSessionId = optionalText(row, "class_session_id");
    record.startedAtMs = optionalInteger(row, "started_at_ms");
    record.endedAtMs = optionalInteger(row, "ended_at_ms");
    record.state = optionalText(row, "state");
    record.modelId = optionalText(row, "model_id");
    record.language = optionalText(row, "language");
    record.durationSeconds = optionalInteger(row, "duration_seconds");
    record.captureMode = optionalText(row, "capture_mode");
    record.deletedSource = optionalText(row, "deleted_source");
    record.origin = optionalText(row, "origin");
    record.importSource = optionalText(row, "import_source");
    record.importFingerprint = optionalText(row, "import_fingerprint");
    readEnvelope(row, record);
    return record;
}

ColumnValues Transcription::columnValues() const {
    using RowReading::value;
    return RowReading::columnsWithEnvelope(
        *this, {{"source_sub", value(sourceSub)},
                {"source_event_id", value(sourceEventId)},
                {"ical_uid", value(icalUid)},
                {"event_snapshot_title", value(eventSnapshotTitle)},
                {"event_snapshot_start_ms", value(eventSnapshotStartMs)},
                {"event_snapshot_organizer_email", value(eventSnapshotOrganizerEmail)},
                {"calendar_event_id", value(calendarEventId)},
                {"class_session_id", value(classSessionId)},
                {"started_at_ms", value(startedAtMs)},
                {"ended_at_ms", value(endedAtMs)},
                {"state", value(state)},
                {"model_id", value(modelId)},
                {"language", value(language)},
                {"duration_seconds", value(durationSeconds)},
                {"capture_mode", value(captureMode)},
                {"deleted_source", value(deletedSource)},
                {"origin", value(origin)},
                {"import_source", value(importSource)},
                {"import_fingerprint", value(importFingerprint)}});
}

TranscriptSegment TranscriptSegment::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    TranscriptSegment record;
    record.transcriptionId = RowReading::text(row, "transcription_id");
    record.startMs = optionalInteger(row, "start_ms");
    record.endMs = optionalInteger(row, "end_ms");
    record.startWallMs = optionalInteger(row, "start_wall_ms");
    record.endWallMs = optionalInteger(row, "end_wall_ms");
    record.speaker = optionalText(row, "speaker");
    record.text = optionalText(row, "text");
    record.sequence = optionalInteger(row, "sequence");
    record.confidence = optionalReal(row, "confidence");
    record.subSpeakerId = optionalText(row, "sub_speaker_id");
    record.isFinal = boolean(row, "is_final");
    readEnvelope(row, record);
    return record;
}

ColumnValues TranscriptSegment::columnValues() const {
    using RowReading::value;
    return RowReading::columnsWithEnvelope(*this, {{"transcription_id", transcriptionId},
                                                   {"start_ms", value(startMs)},
                                                   {"end_ms", value(endMs)},
                                                   {"start_wall_ms", value(startWallMs)},
                                                   {"end_wall_ms", value(endWallMs)},
                                                   {"speaker", value(speaker)},
                                                   {"text", value(text)},
                                                   {"sequence", value(sequence)},
                                                   {"confidence", value(confidence)},
                                                   {"sub_speaker_id", value(subSpeakerId)},
                                                   {"is_final", RowReading::flag(isFinal)}});
}

}  // namespace TembraCore
