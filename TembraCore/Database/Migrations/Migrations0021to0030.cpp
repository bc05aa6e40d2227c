#include <string>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Migrations/MigrationSupport.h"
#include "TembraCore/Database/Migrations/Migrations.h"

namespace TembraCore {

using MigrationSupport::executeAll;

void M0021_SummaryFTS::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE VIRTUAL TABLE summary_fts USING fts5( search_text, tokenize='unicode61 "
        "remove_diacritics 2' );");
    db.execute("INSERT INTO summary_fts(rowid, search_text) SELECT s.rowid, " +
               std::string(MigrationSupport::summarySearchTextExpression) +
               " FROM summaries s WHERE s.status = 'completed' AND s.body_json IS NOT NULL AND "
               "s.transcription_id IS NOT NULL;");
}

void M0022_CalendarDefaultReminders::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE connected_accounts ADD COLUMN default_reminders_json TEXT;");
}

void M0023_ReminderEnvelopeResync::apply(SQLite::Connection& db) {
    db.execute("UPDATE calendar_sync_state SET sync_token = NULL;");
}

void M0024_TagWrites::apply(SQLite::Connection& db) {
    executeAll(db, {
                       "ALTER TABLE tags ADD COLUMN tint_index INTEGER;",
                       "CREATE INDEX ix_tag_subjects_tag ON tag_subjects(tag_id);",
                   });
}

void M0025_SummaryMeetingConsent::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE TABLE summary_meeting_consent ( transcription_id TEXT PRIMARY KEY NOT NULL, "
        "granted_at_ms INTEGER NOT NULL );");
}

void M0026_BackfillCoverage::apply(SQLite::Connection& db) {
    executeAll(db, {
                       "CREATE TABLE calendar_backfill_coverage ( source_sub TEXT NOT NULL, "
                       "from_ms INTEGER NOT NULL, to_ms INTEGER NOT NULL );",
                       "CREATE INDEX ix_calendar_backfill_coverage_source ON "
                       "calendar_backfill_coverage(source_sub);",
                   });
}

void M0027_ScopedPageIndexes::apply(SQLite::Connection& db) {
    executeAll(
        db,
        {
            "CREATE INDEX ix_action_items_completed_owner_page ON action_items(person_id, "
            "completed_at_ms DESC, id DESC) WHERE deleted_at IS NULL AND completed_at_ms IS NOT "
            "NULL;",
            "CREATE INDEX ix_sessions_course_starts ON class_sessions(course_id, starts_at_ms, "
            "id) WHERE deleted_at IS NULL;",
        });
}

void M0028_RuntimePerfIndexes::apply(SQLite::Connection& db) {
    // The sequence index serves every read the plain transcription index served, in transcript
    // order, so the older one goes once its replacement exists.
    executeAll(
        db,
        {
            "CREATE INDEX ix_transcript_segments_transcription_seq ON "
            "transcript_segments(transcription_id, sequence, start_ms) WHERE deleted_at IS NULL;",
            "DROP INDEX IF EXISTS ix_transcript_segments_transcription;",
            "CREATE INDEX ix_transcriptions_state_recording ON transcriptions(state) WHERE "
            "deleted_at IS NULL AND state = 'recording';",
            "CREATE INDEX ix_calendar_events_source_event ON calendar_events(source_event_id);",
        });
}

void M0029_SyncZoneState::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE TABLE sync_zone_state ( zone_name TEXT PRIMARY KEY NOT NULL, seeded_at_ms "
        "INTEGER, icloud_user_id TEXT, bound_at_ms INTEGER );");
}

void M0030_ScheduledReminderLedgerReset::apply(SQLite::Connection& db) {
    db.execute("DELETE FROM scheduled_reminders;");
}

}  // namespace TembraCore
