#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Migrations/MigrationSupport.h"
#include "TembraCore/Database/Migrations/Migrations.h"

namespace TembraCore {

using MigrationSupport::createUserScopedIndexes;
using MigrationSupport::envelopeTable;
using MigrationSupport::executeAll;
using MigrationSupport::nowArgument;

void M0001_Tier1::apply(SQLite::Connection& db) {
    executeAll(
        db,
        {
            "CREATE TABLE known_accounts ( user_sub TEXT PRIMARY KEY NOT NULL, provider TEXT NOT "
            "NULL, display_name TEXT, email TEXT, added_at INTEGER NOT NULL, last_active_at "
            "INTEGER );",
            "CREATE TABLE app_prefs ( key TEXT PRIMARY KEY NOT NULL, value TEXT, updated_at "
            "INTEGER NOT NULL );",
            "CREATE TABLE local_credentials ( user_sub TEXT PRIMARY KEY NOT NULL REFERENCES "
            "known_accounts(user_sub) ON DELETE CASCADE, password_hash TEXT, created_at INTEGER, "
            "updated_at INTEGER );",
            "CREATE TABLE murmora_download_state ( model_id TEXT PRIMARY KEY NOT NULL, status "
            "TEXT NOT NULL, bytes_downloaded INTEGER NOT NULL DEFAULT 0, bytes_total INTEGER, "
            "expected_sha256 TEXT, computed_sha256 TEXT, retry_count INTEGER NOT NULL DEFAULT 0, "
            "last_error TEXT, updated_at INTEGER );",
            "CREATE UNIQUE INDEX ux_known_accounts_local_email ON known_accounts(email) WHERE "
            "provider = 'local';",
        });
}

void M0002_UserOwned::apply(SQLite::Connection& db) {
    const std::string tables[] = {
        envelopeTable("transcriptions",
                      "source_sub TEXT, source_event_id TEXT, event_snapshot_title TEXT, "
                      "event_snapshot_start_ms INTEGER, event_snapshot_organizer_email TEXT, "
                      "calendar_event_id TEXT, started_at_ms INTEGER, ended_at_ms INTEGER, "
                      "state TEXT, model_id TEXT, language TEXT, duration_seconds INTEGER, "
                      "capture_mode TEXT,"),
        envelopeTable("transcript_segments",
                      "transcription_id TEXT NOT NULL REFERENCES transcriptions(id), start_ms "
                      "INTEGER, end_ms INTEGER, start_wall_ms INTEGER, end_wall_ms INTEGER, "
                      "speaker TEXT, text TEXT, sequence INTEGER, confidence REAL, is_final "
                      "INTEGER NOT NULL DEFAULT 1,"),
        envelopeTable("summaries",
                      "transcription_id TEXT, model TEXT, body_json TEXT, status TEXT NOT NULL "
                      "CHECK (status IN ('pending','generating','completed','failed')), "
                      "prompt_tokens INTEGER, completion_tokens INTEGER, cost_usd REAL, "
                      "redaction_count INTEGER, generation_mode TEXT, generation_attempt "
                      "INTEGER, generated_at_ms INTEGER,"),
        envelopeTable("action_items",
                      "summary_id TEXT, transcription_id TEXT, description TEXT, assignee_type "
                      "TEXT, assignee_name TEXT, due_date_ms INTEGER, due_date_text TEXT, "
                      "completed_at_ms INTEGER, display_order INTEGER, person_id TEXT,"),
        envelopeTable(
            "persons",
            "canonical_email TEXT, canonicalization_version INTEGER NOT NULL, raw_email TEXT, "
            "display_name TEXT, meeting_count INTEGER NOT NULL DEFAULT 0, merged_into_person_id "
            "TEXT, first_seen_at_ms INTEGER, last_seen_at_ms INTEGER,"),
        envelopeTable(
            "person_participations",
            "person_id TEXT NOT NULL REFERENCES persons(id), source_event_id TEXT, ical_uid "
            "TEXT, source_sub TEXT, event_snapshot_title TEXT, event_snapshot_start_ms INTEGER, "
            "transcription_id TEXT, is_organizer INTEGER NOT NULL DEFAULT 0, is_self INTEGER "
            "NOT NULL DEFAULT 0, is_optional INTEGER NOT NULL DEFAULT 0, response_status TEXT, "
            "participation_role TEXT,"),
        envelopeTable("wiki_entries",
                      "kind TEXT, title TEXT, canonical_title TEXT, body_markdown TEXT, "
                      "is_pinned INTEGER NOT NULL DEFAULT 0, source_summary_ids TEXT,"),
        envelopeTable("reminder_preferences",
                      "meeting_detector_enabled INTEGER NOT NULL DEFAULT 0, "
                      "meeting_detector_lead_minutes INTEGER NOT NULL DEFAULT 2, sound_enabled "
                      "INTEGER NOT NULL DEFAULT 1, sound_name TEXT,"),
        envelopeTable("event_reminder_overrides",
                      "calendar_event_id TEXT, is_enabled INTEGER NOT NULL DEFAULT 1,"),
        envelopeTable("event_reminder_lead_times",
                      "override_id TEXT, lead_minutes INTEGER NOT NULL,"),
        envelopeTable("scheduled_reminders",
                      "calendar_event_id TEXT, fires_at_ms INTEGER, identifier TEXT, "
                      "lead_minutes INTEGER,"),
        envelopeTable("account_state", "key TEXT NOT NULL, value TEXT,"),
    };
    for (const auto& statement : tables) {
        db.execute(statement);
    }
    createUserScopedIndexes(
        db, {"transcriptions", "transcript_segments", "summaries", "action_items", "persons",
             "person_participations", "wiki_entries", "reminder_preferences",
             "event_reminder_overrides", "event_reminder_lead_times", "scheduled_reminders",
             "account_state"});
    executeAll(db,
               {
                   "CREATE INDEX ix_summaries_spend_day ON summaries(user_sub, generated_at_ms) "
                   "WHERE deleted_at IS NULL AND status != 'failed';",
                   "CREATE UNIQUE INDEX ux_persons_dedup ON persons(user_sub, canonical_email) "
                   "WHERE deleted_at IS NULL AND merged_into_person_id IS NULL;",
                   "CREATE UNIQUE INDEX ux_account_state_key ON account_state(user_sub, key) "
                   "WHERE deleted_at IS NULL;",
               });
}

void M0003_Config::apply(SQLite::Connection& db) {
    executeAll(
        db,
        {
            "CREATE TABLE calendar_events ( id TEXT PRIMARY KEY NOT NULL, source_sub TEXT, "
            "source_event_id TEXT, ical_uid TEXT, title TEXT, starts_at_ms INTEGER, ends_at_ms "
            "INTEGER, timezone TEXT, is_all_day INTEGER NOT NULL DEFAULT 0, is_virtual INTEGER "
            "NOT NULL DEFAULT 0, organizer_email TEXT, conference_join_url TEXT, attendees_json "
            "TEXT, recurrence_json TEXT, recurrence_label TEXT, reminders_json TEXT, location "
            "TEXT, description TEXT, cancellation_state TEXT, html_link TEXT, etag TEXT, "
            "created_at_ms INTEGER, updated_at_ms INTEGER );",
            "CREATE INDEX ix_calendar_events_start ON calendar_events(starts_at_ms);",
            "CREATE INDEX ix_calendar_events_icaluid ON calendar_events(ical_uid);",
            "CREATE TABLE connected_accounts ( source_sub TEXT PRIMARY KEY NOT NULL, email TEXT, "
            "scopes TEXT, sync_enabled INTEGER NOT NULL DEFAULT 1, status TEXT NOT NULL DEFAULT "
            "'active', last_sync_at_ms INTEGER, created_at_ms INTEGER );",
            "CREATE TABLE prep_briefs ( id TEXT PRIMARY KEY NOT NULL, calendar_event_id TEXT, "
            "latest_summary_id TEXT, body_json TEXT, generated_at_ms INTEGER, expires_at_ms "
            "INTEGER );",
            "CREATE TABLE event_description_overviews ( id TEXT PRIMARY KEY NOT NULL, event_id "
            "TEXT, description_hash TEXT, body_json TEXT, generated_at_ms INTEGER );",
            "CREATE TABLE daily_briefs ( id TEXT PRIMARY KEY NOT NULL, brief_date TEXT, "
            "inputs_hash TEXT, body_json TEXT, generated_at_ms INTEGER );",
            "CREATE TABLE tags ( id TEXT PRIMARY KEY NOT NULL, parent_tag_id TEXT, name TEXT NOT "
            "NULL, created_at_ms INTEGER );",
            "CREATE TABLE tag_subjects ( id TEXT PRIMARY KEY NOT NULL, tag_id TEXT NOT NULL "
            "REFERENCES tags(id), subject_type TEXT NOT NULL, subject_id TEXT NOT NULL, "
            "created_at_ms INTEGER );",
            "CREATE TABLE consent_policies ( id TEXT PRIMARY KEY NOT NULL, scope TEXT NOT NULL, "
            "scope_key TEXT, rule TEXT NOT NULL, updated_at_ms INTEGER );",
            "CREATE TABLE consent_audit ( id INTEGER PRIMARY KEY AUTOINCREMENT, event_type TEXT "
            "NOT NULL, calendar_event_id TEXT, decision TEXT, detail TEXT, created_at_ms INTEGER "
            "NOT NULL );",
            "CREATE TABLE sync_queue ( id INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT NOT "
            "NULL, row_id TEXT NOT NULL, operation TEXT NOT NULL, payload_json TEXT, "
            "enqueued_at_ms INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error "
            "TEXT );",
            "CREATE INDEX ix_sync_queue_order ON sync_queue(enqueued_at_ms);",
            "CREATE TABLE sync_cursors ( zone_name TEXT PRIMARY KEY NOT NULL, change_token BLOB, "
            "updated_at_ms INTEGER );",
            "CREATE TABLE auth_sessions ( id INTEGER PRIMARY KEY AUTOINCREMENT, user_sub TEXT, "
            "provider TEXT, event TEXT NOT NULL, created_at_ms INTEGER NOT NULL );",
            "CREATE TABLE authorization_audit_log ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "user_sub TEXT, operation TEXT NOT NULL, table_name TEXT, decision TEXT NOT NULL, "
            "detail TEXT, created_at_ms INTEGER NOT NULL );",
            "CREATE TABLE calendar_sync_state ( source_sub TEXT PRIMARY KEY NOT NULL, sync_token "
            "TEXT, last_full_sync_at_ms INTEGER, updated_at_ms INTEGER );",
        });
}

void M0004_FTS::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE VIRTUAL TABLE segment_fts USING fts5( text, content='transcript_segments', "
        "content_rowid='rowid', tokenize='unicode61 remove_diacritics 2' );");
}

void M0005_CalendarSourceMeta::apply(SQLite::Connection& db) {
    executeAll(
        db,
        {
            "ALTER TABLE connected_accounts ADD COLUMN visibility TEXT NOT NULL DEFAULT 'visible';",
            "ALTER TABLE connected_accounts ADD COLUMN hue_override TEXT;",
        });
}

void M0006_CalendarSourceProvider::apply(SQLite::Connection& db) {
    db.execute(
        "ALTER TABLE connected_accounts ADD COLUMN provider TEXT NOT NULL DEFAULT 'google';");
}

void M0007_StudentMode::apply(SQLite::Connection& db) {
    // One SQL text, as the student tables were first written; the comments name the value sets.
    db.execute(
        envelopeTable("terms",
                      "name TEXT NOT NULL,\nterm_kind TEXT NOT NULL, -- 'semester' | 'quarter' "
                      "| 'trimester'\nstarts_on INTEGER NOT NULL, -- instant, ms UTC\nends_on "
                      "INTEGER NOT NULL, -- instant, ms UTC\nis_archived INTEGER NOT NULL "
                      "DEFAULT 0, display_order INTEGER NOT NULL DEFAULT 0,") +
        "\n" +
        envelopeTable("courses",
                      "term_id TEXT NOT NULL, title TEXT NOT NULL, code TEXT, instructor TEXT, "
                      "color_hue TEXT NOT NULL, -- palette hue name\nmeeting_pattern_json "
                      "TEXT, instructor_permission_ack_at INTEGER,") +
        "\n" +
        envelopeTable("class_sessions",
                      "course_id TEXT NOT NULL, starts_at_ms INTEGER NOT NULL, ends_at_ms "
                      "INTEGER NOT NULL, location TEXT, session_index INTEGER NOT NULL DEFAULT "
                      "0, is_canceled INTEGER NOT NULL DEFAULT 0,") +
        "\n" +
        envelopeTable("coursework",
                      "course_id TEXT NOT NULL, title TEXT NOT NULL,\nkind TEXT NOT NULL, -- "
                      "'assignment' | 'exam' | 'reading' | 'project'\ndue_at_ms INTEGER, "
                      "completed_at_ms INTEGER, notes TEXT, weight REAL,") +
        "\nALTER TABLE transcriptions ADD COLUMN class_session_id TEXT;");
    createUserScopedIndexes(db, {"terms", "courses", "class_sessions", "coursework"});
    executeAll(
        db,
        {
            "CREATE INDEX ix_courses_term ON courses(term_id) WHERE deleted_at IS NULL;",
            "CREATE INDEX ix_sessions_course ON class_sessions(course_id) WHERE deleted_at IS "
            "NULL;",
            "CREATE INDEX ix_sessions_starts ON class_sessions(user_sub, starts_at_ms) WHERE "
            "deleted_at IS NULL;",
            "CREATE INDEX ix_coursework_course ON coursework(course_id) WHERE deleted_at IS NULL;",
            "CREATE INDEX ix_coursework_due ON coursework(user_sub, due_at_ms) WHERE deleted_at "
            "IS NULL;",
        });
}

void M0008_NotesMode::apply(SQLite::Connection& db) {
    db.execute(
        envelopeTable("notebooks",
                      "parent_notebook_id TEXT, name TEXT NOT NULL, color_hue TEXT NOT NULL, "
                      "display_order INTEGER NOT NULL DEFAULT 0, is_default INTEGER NOT NULL "
                      "DEFAULT 0,") +
        "\n" +
        envelopeTable("notes",
                      "notebook_id TEXT NOT NULL, title TEXT, body_markdown TEXT, is_pinned "
                      "INTEGER NOT NULL DEFAULT 0, is_favorite INTEGER NOT NULL DEFAULT 0, "
                      "snippet TEXT, edited_at_ms INTEGER NOT NULL,") +
        "\n" +
        envelopeTable("note_links", "source_note_id TEXT NOT NULL, target_note_id TEXT NOT NULL,") +
        "\n" +
        envelopeTable("note_attachments",
                      "note_id TEXT NOT NULL, filename TEXT NOT NULL, mime_type TEXT NOT NULL, "
                      "relative_path TEXT NOT NULL, byte_size INTEGER NOT NULL, width INTEGER, "
                      "height INTEGER,") +
        "\nCREATE VIRTUAL TABLE notes_fts USING fts5( title, body_markdown, content='notes', "
        "content_rowid='rowid', tokenize='unicode61 remove_diacritics 2' );");
    createUserScopedIndexes(db, {"notebooks", "notes", "note_links", "note_attachments"});
    executeAll(db,
               {
                   "CREATE INDEX ix_notes_notebook ON notes(notebook_id) WHERE deleted_at IS NULL;",
                   "CREATE INDEX ix_notes_edited ON notes(user_sub, edited_at_ms) WHERE "
                   "deleted_at IS NULL;",
                   "CREATE INDEX ix_note_links_source ON note_links(source_note_id) WHERE "
                   "deleted_at IS NULL;",
                   "CREATE INDEX ix_note_links_target ON note_links(target_note_id) WHERE "
                   "deleted_at IS NULL;",
                   "CREATE INDEX ix_note_attachments_note ON note_attachments(note_id) WHERE "
                   "deleted_at IS NULL;",
               });
}

void M0009_AccountIdentities::apply(SQLite::Connection& db) {
    executeAll(
        db,
        {
            "CREATE TABLE accounts ( account_id TEXT PRIMARY KEY NOT NULL, primary_user_sub TEXT "
            "NOT NULL, display_name TEXT, created_at INTEGER NOT NULL );",
            "CREATE TABLE account_identities ( provider TEXT NOT NULL, provider_sub TEXT NOT "
            "NULL, email TEXT, email_verified INTEGER NOT NULL DEFAULT 0, account_id TEXT NOT "
            "NULL REFERENCES accounts(account_id) ON DELETE CASCADE, added_at INTEGER NOT NULL, "
            "PRIMARY KEY (provider, provider_sub) );",
            "CREATE UNIQUE INDEX ux_accounts_primary_sub ON accounts(primary_user_sub);",
            "CREATE INDEX ix_account_identities_email ON account_identities(email);",
            "CREATE INDEX ix_account_identities_account ON account_identities(account_id);",
        });
}

void M0010_AccountScopedDedup::apply(SQLite::Connection& db) {
    // Rows written under different user subjects of one account may already share a key that the
    // widened indexes make unique. Failing here would lock the user out of the account file on
    // every open, so duplicates are settled first, keeping the newest row (then the highest
    // version, then the greatest id). A losing person is merged into the survivor, so its
    // participations stay reachable; a losing state row is soft-deleted. Both count as changes.
    db.execute("DROP INDEX IF EXISTS ux_persons_dedup;");
    db.execute(
        "UPDATE persons SET merged_into_person_id = ( SELECT keeper.id FROM persons AS keeper "
        "WHERE keeper.canonical_email = persons.canonical_email AND keeper.deleted_at IS NULL "
        "AND keeper.merged_into_person_id IS NULL ORDER BY keeper.updated_at DESC, "
        "keeper.version DESC, keeper.id DESC LIMIT 1 ), updated_at = :now, version = version + 1 "
        "WHERE id IN ( SELECT id FROM ( SELECT id, ROW_NUMBER() OVER ( PARTITION BY "
        "canonical_email ORDER BY updated_at DESC, version DESC, id DESC ) AS rn FROM persons "
        "WHERE deleted_at IS NULL AND merged_into_person_id IS NULL AND canonical_email IS NOT "
        "NULL ) WHERE rn > 1 );",
        nowArgument());
    db.execute(
        "CREATE UNIQUE INDEX ux_persons_dedup ON persons(canonical_email) WHERE deleted_at IS "
        "NULL AND merged_into_person_id IS NULL;");
    db.execute("DROP INDEX IF EXISTS ux_account_state_key;");
    db.execute(
        "UPDATE account_state SET deleted_at = :now, updated_at = :now, version = version + 1 "
        "WHERE deleted_at IS NULL AND id IN ( SELECT id FROM ( SELECT id, ROW_NUMBER() OVER ( "
        "PARTITION BY key ORDER BY updated_at DESC, version DESC, id DESC ) AS rn FROM "
        "account_state WHERE deleted_at IS NULL ) WHERE rn > 1 );",
        nowArgument());
    db.execute(
        "CREATE UNIQUE INDEX ux_account_state_key ON account_state(key) WHERE deleted_at IS "
        "NULL;");
}

}  // namespace TembraCore
