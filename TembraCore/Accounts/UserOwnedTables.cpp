#include "TembraCore/Accounts/UserOwnedTables.h"

#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Sync/SyncTableBindingFactory.h"

namespace TembraCore {

PartialSoftDeleteError::PartialSoftDeleteError(std::string tableName, std::int64_t rowsSoftDeleted,
                                               std::exception_ptr cause)
    : std::runtime_error("soft delete of " + tableName + " stopped after " +
                         std::to_string(rowsSoftDeleted) + " rows"),
      tableName_(std::move(tableName)),
      rowsSoftDeleted_(rowsSoftDeleted),
      cause_(std::move(cause)) {}

std::string exportRowJSON(const ColumnValues& columns,
                          std::span<const std::string_view> booleanColumns) {
    ColumnValues present;
    present.reserve(columns.size());
    for (const auto& column : columns)
        if (!std::holds_alternative<std::nullptr_t>(column.second))
            present.push_back(column);
    return syncPayloadJSON(present, booleanColumns);
}

std::vector<UserOwnedTable> userOwnedTables(std::shared_ptr<SQLite::Pool> pool,
                                            const IdentityContext& identity) {
    const auto policy = std::make_shared<PermissiveLoggingPolicy>();
    const RepositoryTelemetry silent = [](const RepositoryTelemetryEvent&) {};
    const auto synced = SyncBindingDependencies::make(pool, identity, policy, silent);
    const auto scheduledReminders =
        std::make_shared<ScheduledReminderRepository>(pool, identity, policy, silent);

    const auto entry = [](const auto& repository) { return UserOwnedTable(repository); };
    return {
        entry(synced.transcriptions),
        entry(synced.segments),
        entry(synced.summaries),
        entry(synced.actionItems),
        entry(synced.persons),
        entry(synced.participations),
        entry(synced.wikiEntries),
        entry(synced.reminderPreferences),
        entry(synced.eventReminderOverrides),
        entry(synced.eventReminderLeadTimes),
        entry(scheduledReminders),
        entry(synced.accountState),
        entry(synced.terms),
        entry(synced.courses),
        entry(synced.classSessions),
        entry(synced.coursework),
        entry(synced.notebooks),
        entry(synced.notes),
        entry(synced.noteAttachments),
        entry(synced.speakerAttributions),
        entry(synced.actionItemPrefs),
    };
}

}  // namespace TembraCore
