#pragma once

// Deletes all of the signed-in account's data while keeping the account: soft-deletes every live
// row of the user-owned tables (so the cloud sync hears of each deletion), removes the calendar
// mirror and the stored voiceprints for good, logs one summary line and announces
// "tembra.allUserDataDeleted". Every step runs, in a fixed order, whatever failed before it, and
// nothing is rolled back, so a run after a failed one converges.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Accounts/UserOwnedTables.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AccountNotifying;
class CalendarEventRepository;
class KnownSpeakerRepository;

class DeleteAllUserDataJob {
  public:
    // The step names of a failed purge in `Result::failedSteps`; a failed table is named by its
    // table name.
    static constexpr std::string_view calendarMirrorStep = "calendar_events";
    static constexpr std::string_view knownSpeakersStep = "known_speakers";

    struct Result {
        // Every registry table, with the rows its soft delete handled; a table that failed partway
        // counts the rows it really soft-deleted before the failure, one that failed at once 0.
        std::map<std::string, std::int64_t> tables;
        // Rows removed from the calendar mirror and the voiceprints; 0 when the purge failed.
        std::int64_t calendarMirror = 0;
        std::int64_t knownSpeakers = 0;
        // The steps that failed, in run order, so the caller can tell a complete run from a
        // partial or failed one.
        std::vector<std::string> failedSteps;

        bool complete() const { return failedSteps.empty(); }
        // Rows the run deleted in the user-owned tables.
        std::int64_t userOwnedRows() const;

        bool operator==(const Result&) const = default;
    };

    DeleteAllUserDataJob(std::vector<UserOwnedTable> tables,
                         std::shared_ptr<CalendarEventRepository> calendarMirror,
                         std::shared_ptr<KnownSpeakerRepository> knownSpeakers,
                         std::shared_ptr<const AccountNotifying> notifier);

    // Synchronous; run it off the main thread. Never throws: failures are logged, named in the
    // result, and the notification is posted once, after the summary line, on every run.
    Result run() const;

  private:
    std::int64_t softDeleteTable(const UserOwnedTable& table, Result& result) const;

    std::vector<UserOwnedTable> tables_;
    std::shared_ptr<CalendarEventRepository> calendarMirror_;
    std::shared_ptr<KnownSpeakerRepository> knownSpeakers_;
    std::shared_ptr<const AccountNotifying> notifier_;
    TembraLogger log_{"account"};
};

}  // namespace TembraCore
