#include "TembraCore/Accounts/DeleteAllUserDataJob.h"

#include <utility>

#include "TembraCore/Accounts/AccountNotifying.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"

namespace TembraCore {

std::int64_t DeleteAllUserDataJob::Result::userOwnedRows() const {
    std::int64_t total = 0;
    for (const auto& [table, count] : tables)
        total += count;
    return total;
}

DeleteAllUserDataJob::DeleteAllUserDataJob(std::vector<UserOwnedTable> tables,
                                           std::shared_ptr<CalendarEventRepository> calendarMirror,
                                           std::shared_ptr<KnownSpeakerRepository> knownSpeakers,
                                           std::shared_ptr<const AccountNotifying> notifier)
    : tables_(std::move(tables)),
      calendarMirror_(std::move(calendarMirror)),
      knownSpeakers_(std::move(knownSpeakers)),
      notifier_(std::move(notifier)) {}

std::int64_t DeleteAllUserDataJob::softDeleteTable(const UserOwnedTable& table,
                                                   Result& result) const {
    std::int64_t deletedBeforeFailure = 0;
    try {
        return table.softDeleteAllLive();
    } catch (const PartialSoftDeleteError& partial) {
        deletedBeforeFailure = partial.rowsSoftDeleted();
    } catch (...) {
    }
    result.failedSteps.push_back(table.tableName);
    log_.error("delete-all: table " + table.tableName + " failed; continuing");
    return deletedBeforeFailure;
}

DeleteAllUserDataJob::Result DeleteAllUserDataJob::run() const {
    Result result;
    for (const auto& table : tables_)
        result.tables[table.tableName] = softDeleteTable(table, result);

    try {
        result.calendarMirror = calendarMirror_->deleteAll();
    } catch (...) {
        result.failedSteps.emplace_back(calendarMirrorStep);
        log_.error("delete-all: calendar mirror purge failed; continuing");
    }
    try {
        result.knownSpeakers = knownSpeakers_->deleteAll();
    } catch (...) {
        result.failedSteps.emplace_back(knownSpeakersStep);
        log_.error("delete-all: known_speakers purge failed; continuing");
    }

    log_.info("delete-all complete: " + std::to_string(result.userOwnedRows()) +
              " user-owned rows, " + std::to_string(result.calendarMirror) + " mirror rows, " +
              std::to_string(result.knownSpeakers) + " voiceprints");
    notifier_->post(allUserDataDeletedNotification);
    return result;
}

}  // namespace TembraCore
