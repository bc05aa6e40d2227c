#pragma once

// The named schema steps. Each is a type without instances: its identifier is what the
// file's migration log records (so a shipped identifier never changes) and `apply` runs its
// statements in order inside the runner's transaction, throwing the first statement error.
// Nothing ever steps a file backwards, so no type carries a reverse step.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Database/DatabaseTier.h"

namespace SQLite {
class Connection;
}

namespace TembraCore {

template <class T>
concept ReversibleMigration = requires(SQLite::Connection& connection) {
    { T::identifier } -> std::convertible_to<std::string_view>;
    T::apply(connection);
};

// One registered step: a migration type's identifier and its apply operation.
struct MigrationStep {
    std::string_view identifier;
    void (*apply)(SQLite::Connection&);

    template <ReversibleMigration M>
    static constexpr MigrationStep of() {
        return {M::identifier, &M::apply};
    }
};

// The registration list of a tier, in ascending identifier order (built once, read-only).
std::span<const MigrationStep> migrationsByTier(DatabaseTier tier);

// The two indexes every table with the synced-record envelope gets in the migration that creates
// it: "ix_<table>_user_updated" and "ix_<table>_live", in this order.
std::vector<std::string> userScopedIndexStatements(std::string_view table);

#define TEMBRA_MIGRATION(Type, Identifier)                         \
    struct Type {                                                  \
        static constexpr std::string_view identifier = Identifier; \
        static void apply(SQLite::Connection& db);                 \
    }

TEMBRA_MIGRATION(M0001_Tier1, "0001_tier1");
TEMBRA_MIGRATION(M0002_UserOwned, "0002_user_owned");
TEMBRA_MIGRATION(M0003_Config, "0003_config");
TEMBRA_MIGRATION(M0004_FTS, "0004_fts");
TEMBRA_MIGRATION(M0005_CalendarSourceMeta, "0005_calendar_source_meta");
TEMBRA_MIGRATION(M0006_CalendarSourceProvider, "0006_calendar_source_provider");
TEMBRA_MIGRATION(M0007_StudentMode, "0007_student_mode");
TEMBRA_MIGRATION(M0008_NotesMode, "0008_notes_mode");
TEMBRA_MIGRATION(M0009_AccountIdentities, "0009_account_identities");
TEMBRA_MIGRATION(M0010_AccountScopedDedup, "0010_account_scoped_dedup");
TEMBRA_MIGRATION(M0011_AuditIndexes, "0011_audit_indexes");
TEMBRA_MIGRATION(M0012_SourceCalendarDedup, "0012_source_calendar_dedup");
TEMBRA_MIGRATION(M0013_SyncQueueGrowth, "0013_sync_queue_growth");
TEMBRA_MIGRATION(M0014_NeedsReconsent, "0014_needs_reconsent");
TEMBRA_MIGRATION(M0015_ParticipationTranscriptionIndex, "0015_participation_transcription_index");
TEMBRA_MIGRATION(M0016_TranscriptionIcalUid, "0016_transcription_ical_uid");
TEMBRA_MIGRATION(M0017_SpeakerIdentity, "0017_speaker_identity");
TEMBRA_MIGRATION(M0018_ActionItemIndexes, "0018_action_item_indexes");
TEMBRA_MIGRATION(M0019_ActionItemStatusIndexes, "0019_action_item_status_indexes");
TEMBRA_MIGRATION(M0020_ActionItemPrefs, "0020_action_item_prefs");
TEMBRA_MIGRATION(M0021_SummaryFTS, "0021_summary_fts");
TEMBRA_MIGRATION(M0022_CalendarDefaultReminders, "0022_calendar_default_reminders");
TEMBRA_MIGRATION(M0023_ReminderEnvelopeResync, "0023_reminder_envelope_resync");
TEMBRA_MIGRATION(M0024_TagWrites, "0024_tag_writes");
TEMBRA_MIGRATION(M0025_SummaryMeetingConsent, "0025_summary_meeting_consent");
TEMBRA_MIGRATION(M0026_BackfillCoverage, "0026_backfill_coverage");
TEMBRA_MIGRATION(M0027_ScopedPageIndexes, "0027_scoped_page_indexes");
TEMBRA_MIGRATION(M0028_RuntimePerfIndexes, "0028_runtime_perf_indexes");
TEMBRA_MIGRATION(M0029_SyncZoneState, "0029_sync_zone_state");
TEMBRA_MIGRATION(M0030_ScheduledReminderLedgerReset, "0030_scheduled_reminder_ledger_reset");
TEMBRA_MIGRATION(M0031_ScheduledReminderIdentifierUnique,
                 "0031_scheduled_reminder_identifier_unique");
TEMBRA_MIGRATION(M0032_ActionItemDeletedSource, "0032_action_item_deleted_source");
TEMBRA_MIGRATION(M0033_NoteDeletedSource, "0033_note_deleted_source");
TEMBRA_MIGRATION(M0034_CalendarHueRename, "0034_calendar_hue_rename");
TEMBRA_MIGRATION(M0035_ActionItemOwedTo, "0035_action_item_owed_to");
TEMBRA_MIGRATION(M0036_ActionItemPhraseRetired, "0036_action_item_phrase_retired");
TEMBRA_MIGRATION(M0037_TranscriptionDeletedSource, "0037_transcription_deleted_source");
TEMBRA_MIGRATION(M0038_LocalIdentitySubIsAccountId, "0038_local_identity_sub_is_account_id");
TEMBRA_MIGRATION(M0039_TranscriptionImportOrigin, "0039_transcription_import_origin");
TEMBRA_MIGRATION(M0040_SyncZoneLineage, "0040_sync_zone_lineage");
TEMBRA_MIGRATION(M0041_ConsentPolicyScopeUnique, "0041_consent_policy_scope_unique");
TEMBRA_MIGRATION(M0042_MeetingStartOrder, "0042_meeting_start_order");
TEMBRA_MIGRATION(M0043_SegmentRecordingIndex, "0043_segment_recording_index");
TEMBRA_MIGRATION(M0044_SummarySpendWindowIndex, "0044_summary_spend_window_index");
TEMBRA_MIGRATION(M0045_ActionItemTrashOrder, "0045_action_item_trash_order");
TEMBRA_MIGRATION(M0046_RecordingSeriesIndex, "0046_recording_series_index");

#undef TEMBRA_MIGRATION

}  // namespace TembraCore
