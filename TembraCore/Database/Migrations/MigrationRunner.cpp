#include "TembraCore/Database/Migrations/MigrationRunner.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>

#include "TembraCore/Database/Migrations/Migrations.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

namespace {

constexpr std::array globalMigrations = {
    MigrationStep::of<M0001_Tier1>(),
    MigrationStep::of<M0009_AccountIdentities>(),
    MigrationStep::of<M0038_LocalIdentitySubIsAccountId>(),
};

constexpr std::array accountMigrations = {
    MigrationStep::of<M0002_UserOwned>(),
    MigrationStep::of<M0003_Config>(),
    MigrationStep::of<M0004_FTS>(),
    MigrationStep::of<M0005_CalendarSourceMeta>(),
    MigrationStep::of<M0006_CalendarSourceProvider>(),
    MigrationStep::of<M0007_StudentMode>(),
    MigrationStep::of<M0008_NotesMode>(),
    MigrationStep::of<M0010_AccountScopedDedup>(),
    MigrationStep::of<M0011_AuditIndexes>(),
    MigrationStep::of<M0013_SyncQueueGrowth>(),
    MigrationStep::of<M0014_NeedsReconsent>(),
    MigrationStep::of<M0015_ParticipationTranscriptionIndex>(),
    MigrationStep::of<M0016_TranscriptionIcalUid>(),
    MigrationStep::of<M0017_SpeakerIdentity>(),
    MigrationStep::of<M0018_ActionItemIndexes>(),
    MigrationStep::of<M0019_ActionItemStatusIndexes>(),
    MigrationStep::of<M0020_ActionItemPrefs>(),
    MigrationStep::of<M0021_SummaryFTS>(),
    MigrationStep::of<M0022_CalendarDefaultReminders>(),
    MigrationStep::of<M0024_TagWrites>(),
    MigrationStep::of<M0025_SummaryMeetingConsent>(),
    MigrationStep::of<M0026_BackfillCoverage>(),
    MigrationStep::of<M0027_ScopedPageIndexes>(),
    MigrationStep::of<M0028_RuntimePerfIndexes>(),
    MigrationStep::of<M0029_SyncZoneState>(),
    MigrationStep::of<M0030_ScheduledReminderLedgerReset>(),
    MigrationStep::of<M0031_ScheduledReminderIdentifierUnique>(),
    MigrationStep::of<M0032_ActionItemDeletedSource>(),
    MigrationStep::of<M0033_NoteDeletedSource>(),
    MigrationStep::of<M0034_CalendarHueRename>(),
    MigrationStep::of<M0035_ActionItemOwedTo>(),
    MigrationStep::of<M0036_ActionItemPhraseRetired>(),
    MigrationStep::of<M0037_TranscriptionDeletedSource>(),
    MigrationStep::of<M0039_TranscriptionImportOrigin>(),
    MigrationStep::of<M0040_SyncZoneLineage>(),
    MigrationStep::of<M0041_ConsentPolicyScopeUnique>(),
    MigrationStep::of<M0042_MeetingStartOrder>(),
    MigrationStep::of<M0043_SegmentRecordingIndex>(),
    MigrationStep::of<M0044_SummarySpendWindowIndex>(),
    MigrationStep::of<M0045_ActionItemTrashOrder>(),
    MigrationStep::of<M0046_RecordingSeriesIndex>(),
};

constexpr std::array sourceMigrations = {
    MigrationStep::of<M0003_Config>(),
    MigrationStep::of<M0012_SourceCalendarDedup>(),
    MigrationStep::of<M0023_ReminderEnvelopeResync>(),
    MigrationStep::of<M0041_ConsentPolicyScopeUnique>(),
};

std::vector<std::string> readAppliedIdentifiers(SQLite::Pool& pool) {
    return pool.read([](SQLite::Connection& connection) {
        return SQLite::Migrator::appliedIdentifiers(connection);
    });
}

// "unknown:[a,b]" for applied identifiers this build does not register, else "superset" while
// steps are pending and "none" when the file is up to date.
std::string skewOf(const std::vector<std::string>& registered,
                   const std::vector<std::string>& applied) {
    std::vector<std::string> unknown;
    for (const auto& identifier : applied) {
        if (std::find(registered.begin(), registered.end(), identifier) == registered.end()) {
            unknown.push_back(identifier);
        }
    }
    if (!unknown.empty()) {
        std::sort(unknown.begin(), unknown.end());
        std::string skew = "unknown:[";
        for (std::size_t i = 0; i < unknown.size(); ++i) {
            skew += (i == 0 ? "" : ",") + unknown[i];
        }
        return skew + "]";
    }
    return applied.size() == registered.size() ? "none" : "superset";
}

void logSchemaCheck(DatabaseTier tier, const std::vector<std::string>& registered,
                    SQLite::Pool& pool) {
    std::vector<std::string> applied;
    try {
        applied = readAppliedIdentifiers(pool);
    } catch (...) {
        // An unreadable log costs only the line; the superseded check reports the failure.
        return;
    }
    const auto skew = skewOf(registered, applied);
    const auto line = "schema check tier=" + std::string(rawValue(tier)) +
                      " registered=" + std::to_string(registered.size()) +
                      " applied=" + std::to_string(applied.size()) + " skew=" + skew;
    const TembraLogger logger("data");
    if (skew.starts_with("unknown:")) {
        logger.warn(line);
    } else {
        logger.info(line);
    }
}

std::optional<std::string> firstPendingIdentifier(const std::vector<std::string>& registered,
                                                  SQLite::Pool& pool) {
    std::vector<std::string> applied;
    try {
        applied = readAppliedIdentifiers(pool);
    } catch (...) {
        applied.clear();
    }
    for (const auto& identifier : registered) {
        if (std::find(applied.begin(), applied.end(), identifier) == applied.end()) {
            return identifier;
        }
    }
    return std::nullopt;
}

}  // namespace

std::span<const MigrationStep> migrationsByTier(DatabaseTier tier) {
    switch (tier) {
        case DatabaseTier::global:
            return globalMigrations;
        case DatabaseTier::account:
            return accountMigrations;
        case DatabaseTier::source:
            return sourceMigrations;
    }
    return globalMigrations;
}

static_assert(static_cast<std::int64_t>(accountMigrations.size()) == schemaVersion,
              "the schema version is the number of account-tier migrations");

const std::set<std::string, std::less<>>& syncedTableNames() {
    static const std::set<std::string, std::less<>> names = {
        "transcriptions",
        "transcript_segments",
        "summaries",
        "action_items",
        "persons",
        "person_participations",
        "wiki_entries",
        "reminder_preferences",
        "event_reminder_overrides",
        "event_reminder_lead_times",
        "account_state",
        "terms",
        "courses",
        "class_sessions",
        "coursework",
        "notebooks",
        "notes",
        "note_attachments",
        "speaker_attributions",
        "action_item_prefs",
    };
    return names;
}

SQLite::Migrator makeMigrator(DatabaseTier tier) {
    SQLite::Migrator migrator;
    for (const auto& step : migrationsByTier(tier)) {
        migrator.registerMigration(std::string(step.identifier), step.apply);
    }
    return migrator;
}

std::vector<std::string> registeredMigrationIdentifiers(DatabaseTier tier) {
    std::vector<std::string> identifiers;
    for (const auto& step : migrationsByTier(tier)) {
        identifiers.emplace_back(step.identifier);
    }
    return identifiers;
}

void migrate(DatabaseTier tier, SQLite::Pool& pool) {
    const auto migrator = makeMigrator(tier);
    const auto& registered = migrator.registeredIdentifiers();
    logSchemaCheck(tier, registered, pool);

    const bool superseded = pool.read(
        [&](SQLite::Connection& connection) { return migrator.hasBeenSuperseded(connection); });
    if (superseded) {
        throw TembraDatabaseError(TembraDatabaseError::Kind::schemaTooNew);
    }

    try {
        migrator.migrate(pool);
    } catch (...) {
        const auto error = std::current_exception();
        throw TembraDatabaseError::from(error, firstPendingIdentifier(registered, pool));
    }
}

}  // namespace TembraCore
