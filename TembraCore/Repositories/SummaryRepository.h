#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<Summary>;
extern template class SyncedRepository<Summary>;

// What reserveSpend booked: the pending row and its estimate.
struct SummaryReservation {
    std::string summaryId;
    double reservedUsd = 0;  // US dollars

    bool operator==(const SummaryReservation&) const = default;
};

// The finished summary the generator hands over for its reserved row.
struct SummaryFinalization {
    std::string id;  // the reserved row
    std::string bodyJson;
    double actualCostUsd = 0;  // US dollars
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    std::string mode;
    std::int64_t redactionCount = 0;
    std::int64_t attempt = 0;

    bool operator==(const SummaryFinalization&) const = default;
};

// The meeting summaries, and the day's spend on them. A summary starts as a pending row that holds
// its estimated cost, so the daily cap counts it before any model is called; finalising turns it
// into the completed summary, and a soft delete releases it. Every row written here is queued for
// sync, and a completed summary's overview, headings and bullets are kept in "summary_fts".
// Database failures are thrown as TembraDatabaseError.
class SummaryRepository : public SyncedRepository<Summary> {
  public:
    using SyncedRepository::SyncedRepository;

    // In one write: with a cap, refuses (SummaryGenerationError dailyCostCapReached, nothing
    // written) unless the estimate plus the UTC day's spend so far is at most the cap; otherwise
    // books a pending row at the estimate, stamped at `nowMs`. A negative or non-finite estimate
    // is refused before anything is written. Spend for no recording (an event overview) books a
    // row without a transcription.
    SummaryReservation reserveSpend(const std::optional<std::string>& transcriptionId,
                                    const std::string& model, const std::string& provider,
                                    double estimateUsd, std::optional<double> dailyCapUsd,
                                    std::int64_t nowMs);
    // Completes the reserved row, soft-deleted or not, and indexes it; an unknown id is
    // SummaryGenerationError persistenceFailed. A negative or non-finite cost is refused.
    void finalizeSpend(const SummaryFinalization& finalization);

    // US dollars booked on the UTC day of the instant: pending rows at their estimate, completed
    // ones at their cost; failed and soft-deleted rows never count.
    double dailySpendUsd(std::int64_t dayOfMs);

    // The status of a live summary of each given recording that has one.
    std::map<std::string, std::string> summaryStatuses(
        const std::set<std::string>& transcriptionIds);
    // Those of the given recordings that have a live completed summary.
    Async::Task<std::set<std::string>> completedTranscriptionIds(std::set<std::string> among);
    // The newest live summary of a recording (by reservation time, then last write).
    std::optional<Summary> latestSummary(const std::string& transcriptionId);
    std::optional<Summary> latestCompletedSummary(const std::string& transcriptionId);
    // Live pending rows, oldest reservation first.
    Async::Task<std::vector<Summary>> pendingSummaries();

    // The live summaries of one recording, in no particular order.
    std::vector<Summary> summaries(const std::string& transcriptionId);

    // Inside the caller's write: rebuilds the summary's full-text entry (see reindexSummaryFTS).
    static void refreshSearchEntry(const std::string& summaryId, SQLite::Connection& db);

    // Every row written here, local or pulled, is searchable in the same transaction.
    void writeRow(Summary& record, bool isInsert, SQLite::Connection& db) override;
    void writeRemoteRow(Summary& record, SQLite::Connection& db) override;

    // [start, end) in milliseconds: the UTC day holding the instant.
    struct DayWindow {
        std::int64_t startMs = 0;
        std::int64_t endMs = 0;
    };
    static DayWindow dayWindow(std::int64_t instantMs);
};

}  // namespace TembraCore
