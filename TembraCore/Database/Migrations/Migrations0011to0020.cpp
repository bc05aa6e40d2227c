#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Migrations/MigrationSupport.h"
#include "TembraCore/Database/Migrations/Migrations.h"

namespace TembraCore {

using MigrationSupport::createUserScopedIndexes;
using MigrationSupport::envelopeTable;
using MigrationSupport::executeAll;
using MigrationSupport::nowArgument;

namespace {

// Keeps per (source_sub, source_event_id) the most recently changed event, ties to the greatest
// rowid; the others are deleted for good. Shared by the account and the source lists.
constexpr std::string_view deleteDuplicateCalendarEvents =
    "DELETE FROM calendar_events WHERE source_sub IS NOT NULL AND source_event_id IS NOT NULL "
    "AND id IN ( SELECT id FROM ( SELECT id, ROW_NUMBER() OVER ( PARTITION BY source_sub, "
    "source_event_id ORDER BY COALESCE(updated_at_ms, created_at_ms, 0) DESC, rowid DESC ) AS rn "
    "FROM calendar_events WHERE source_sub IS NOT NULL AND source_event_id IS NOT NULL ) WHERE "
    "rn > 1 );";

constexpr std::string_view createCalendarEventsSourceKey =
    "CREATE UNIQUE INDEX ux_calendar_events_source ON calendar_events(source_sub, "
    "source_event_id);";

}  // namespace

void M0011_AuditIndexes::apply(SQLite::Connection& db) {
    db.execute(
        "UPDATE event_reminder_overrides SET deleted_at = :now, updated_at = :now, version = "
        "version + 1 WHERE deleted_at IS NULL AND calendar_event_id IS NOT NULL AND id IN ( "
        "SELECT id FROM ( SELECT id, ROW_NUMBER() OVER ( PARTITION BY calendar_event_id ORDER BY "
        "updated_at DESC, version DESC, id DESC ) AS rn FROM event_reminder_overrides WHERE "
        "deleted_at IS NULL AND calendar_event_id IS NOT NULL ) WHERE rn > 1 );",
        nowArgument());
    db.execute(deleteDuplicateCalendarEvents);
    executeAll(
        db, {
                "CREATE INDEX ix_transcript_segments_transcription ON "
                "transcript_segments(transcription_id) WHERE deleted_at IS NULL;",
                "CREATE INDEX ix_summaries_transcription ON summaries(transcription_id) WHERE "
                "deleted_at IS NULL;",
                "CREATE INDEX ix_action_items_transcription ON action_items(transcription_id) "
                "WHERE deleted_at IS NULL;",
                "CREATE INDEX ix_person_participations_person ON "
                "person_participations(person_id) WHERE deleted_at IS NULL;",
                "CREATE INDEX ix_person_participations_source_event ON "
                "person_participations(source_event_id) WHERE deleted_at IS NULL;",
                "CREATE INDEX ix_transcriptions_source_event ON transcriptions(source_event_id) "
                "WHERE deleted_at IS NULL;",
                "CREATE INDEX ix_event_reminder_lead_times_override ON "
                "event_reminder_lead_times(override_id) WHERE deleted_at IS NULL;",
                "CREATE INDEX ix_consent_audit_created ON consent_audit(created_at_ms);",
                "CREATE INDEX ix_tag_subjects_subject ON tag_subjects(subject_type, subject_id);",
                "CREATE INDEX ix_tags_parent ON tags(parent_tag_id);",
                "CREATE INDEX ix_transcriptions_retention_ended ON transcriptions(ended_at_ms) "
                "WHERE deleted_at IS NULL AND ended_at_ms IS NOT NULL;",
                "CREATE INDEX ix_transcriptions_retention_created ON transcriptions(created_at) "
                "WHERE deleted_at IS NULL AND ended_at_ms IS NULL;",
                "CREATE UNIQUE INDEX ux_event_reminder_overrides_event ON "
                "event_reminder_overrides(calendar_event_id) WHERE deleted_at IS NULL;",
                createCalendarEventsSourceKey,
            });
}

void M0012_SourceCalendarDedup::apply(SQLite::Connection& db) {
    db.execute(deleteDuplicateCalendarEvents);
    db.execute(createCalendarEventsSourceKey);
}

void M0013_SyncQueueGrowth::apply(SQLite::Connection& db) {
    executeAll(
        db,
        {
            "CREATE TABLE note_attachment_local_state ( attachment_id TEXT PRIMARY KEY NOT NULL, "
            "byte_state TEXT NOT NULL, updated_at_ms INTEGER NOT NULL );",
            "CREATE INDEX ix_sync_queue_row ON sync_queue(table_name, row_id);",
            "CREATE INDEX ix_authorization_audit_created ON "
            "authorization_audit_log(created_at_ms);",
            "CREATE INDEX ix_auth_sessions_created ON auth_sessions(created_at_ms);",
        });
}

void M0014_NeedsReconsent::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE connected_accounts ADD COLUMN needs_reconsent INTEGER;");
}

void M0015_ParticipationTranscriptionIndex::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE INDEX ix_person_participations_transcription ON "
        "person_participations(transcription_id) WHERE deleted_at IS NULL;");
}

void M0016_TranscriptionIcalUid::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE transcriptions ADD COLUMN ical_uid TEXT;");
    db.execute(
        "UPDATE transcriptions SET ical_uid = ( SELECT ce.ical_uid FROM calendar_events ce WHERE "
        "ce.source_event_id = transcriptions.source_event_id AND (transcriptions.source_sub IS "
        "NULL OR ce.source_sub = transcriptions.source_sub) AND ce.ical_uid IS NOT NULL LIMIT 1 "
        "), updated_at = :now, version = version + 1 WHERE source_event_id IS NOT NULL AND "
        "EXISTS ( SELECT 1 FROM calendar_events ce WHERE ce.source_event_id = "
        "transcriptions.source_event_id AND (transcriptions.source_sub IS NULL OR ce.source_sub "
        "= transcriptions.source_sub) AND ce.ical_uid IS NOT NULL );",
        nowArgument());
    db.execute(
        "CREATE INDEX ix_person_participations_ical ON person_participations(ical_uid) WHERE "
        "deleted_at IS NULL;");
}

void M0017_SpeakerIdentity::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE transcript_segments ADD COLUMN sub_speaker_id TEXT;");
    db.execute(envelopeTable("speaker_attributions",
                             "transcription_id TEXT NOT NULL REFERENCES transcriptions(id), "
                             "sub_speaker_id TEXT NOT NULL, person_id TEXT,"));
    createUserScopedIndexes(db, {"speaker_attributions"});
    executeAll(
        db, {
                "CREATE UNIQUE INDEX ux_speaker_attributions_key ON "
                "speaker_attributions(transcription_id, sub_speaker_id) WHERE deleted_at IS NULL;",
                "CREATE TABLE known_speakers ( id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
                "embedding BLOB NOT NULL, person_id TEXT, created_at_ms INTEGER NOT NULL, "
                "updated_at_ms INTEGER NOT NULL );",
                "CREATE INDEX ix_known_speakers_person ON known_speakers(person_id) WHERE "
                "person_id IS NOT NULL;",
                "ALTER TABLE action_items ADD COLUMN user_modified_at_ms INTEGER;",
            });
}

void M0018_ActionItemIndexes::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE INDEX ix_action_items_live_created ON action_items(created_at DESC, id DESC) "
        "WHERE deleted_at IS NULL;");
}

void M0019_ActionItemStatusIndexes::apply(SQLite::Connection& db) {
    executeAll(
        db,
        {
            "CREATE INDEX ix_action_items_open_created ON action_items(created_at DESC, id DESC) "
            "WHERE deleted_at IS NULL AND completed_at_ms IS NULL;",
            "CREATE INDEX ix_action_items_completed_page ON action_items(completed_at_ms DESC, "
            "id DESC) WHERE deleted_at IS NULL AND completed_at_ms IS NOT NULL;",
        });
}

void M0020_ActionItemPrefs::apply(SQLite::Connection& db) {
    db.execute(envelopeTable("action_item_prefs",
                             "ical_uid TEXT NOT NULL, suppress_extraction INTEGER NOT NULL "
                             "DEFAULT 1,"));
    createUserScopedIndexes(db, {"action_item_prefs"});
    db.execute(
        "CREATE UNIQUE INDEX ux_action_item_prefs_ical ON action_item_prefs(ical_uid) WHERE "
        "deleted_at IS NULL;");
}

}  // namespace TembraCore
