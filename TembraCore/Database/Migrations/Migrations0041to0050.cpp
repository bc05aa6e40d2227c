#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Migrations/MigrationSupport.h"
#include "TembraCore/Database/Migrations/Migrations.h"

namespace TembraCore {

using MigrationSupport::executeAll;

// One rule per scope and key: with two rows for a pair, a lookup could find an older "allow"
// instead of the newer "deny". Older writers could leave such pairs, so they are settled first:
// the newest write stays (then the greatest id). An absent key and the empty key are one pair.
void M0041_ConsentPolicyScopeUnique::apply(SQLite::Connection& db) {
    executeAll(db, {
                       "DELETE FROM consent_policies WHERE id IN ( SELECT id FROM ( SELECT id, "
                       "ROW_NUMBER() OVER ( PARTITION BY scope, IFNULL(scope_key, '') ORDER BY "
                       "updated_at_ms DESC NULLS LAST, id DESC ) AS rn FROM consent_policies ) "
                       "WHERE rn > 1 );",
                       "CREATE UNIQUE INDEX ux_consent_policies_scope ON "
                       "consent_policies(scope, IFNULL(scope_key, ''));",
                   });
}

// Meetings in the order the meetings list shows them (newest event start first), over live
// non-lecture rows only: the list reads its newest 1000 without sorting every recording, and the
// statistics windows on the event start become a range instead of a scan.
void M0042_MeetingStartOrder::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE INDEX ix_transcriptions_meeting_start ON transcriptions(event_snapshot_start_ms "
        "DESC, created_at DESC) WHERE deleted_at IS NULL AND class_session_id IS NULL;");
}

// Every segment of a recording, live or tombstoned: the live-only index cannot find the rows a
// restore revives or a purge removes, and a scan of every transcript per recording made both
// take a second on a large account.
void M0043_SegmentRecordingIndex::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE INDEX ix_transcript_segments_recording ON transcript_segments(transcription_id);");
}

// The day's spend, asked before every summary, is a range on the reservation time over live rows
// that did not fail. The older spend index leads with the user, which that query does not name, so
// it scanned every summary; this one finds the day's rows as one range.
void M0044_SummarySpendWindowIndex::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE INDEX ix_summaries_spend_window ON summaries(generated_at_ms) WHERE "
        "deleted_at IS NULL AND status != 'failed';");
}

// The trash lists soft-deleted action items newest deletion first, page by page; without an
// index on the deletion time every page sorted the whole table, so a deep page cost as much as
// the whole trash. The source and the recording ride along so that the trash counts every page
// carries are read from the index alone.
void M0045_ActionItemTrashOrder::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE INDEX ix_action_items_trash ON action_items(deleted_at DESC, id DESC, "
        "deleted_source, transcription_id) WHERE deleted_at IS NOT NULL;");
}

// A person's calendar meetings are listed only when no live recording shares the series; without
// an index on the recording's iCal UID that test scanned every recording once per participation,
// so a person page of a long-standing colleague took a second.
void M0046_RecordingSeriesIndex::apply(SQLite::Connection& db) {
    db.execute(
        "CREATE INDEX ix_transcriptions_ical ON transcriptions(ical_uid) WHERE deleted_at IS "
        "NULL;");
}

}  // namespace TembraCore
