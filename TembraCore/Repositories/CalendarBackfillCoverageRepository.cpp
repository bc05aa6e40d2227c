#include "TembraCore/Repositories/CalendarBackfillCoverageRepository.h"

#include <algorithm>
#include <limits>

namespace TembraCore {

template class BaseRepository<CalendarBackfillCoverageRow>;

CoverageIntervalSet CalendarBackfillCoverageRepository::load(SQLite::Connection& db,
                                                             const std::string& sourceSub) {
    CoverageIntervalSet set;
    for (const auto& row : fetchRecords(
             db, "SELECT * FROM calendar_backfill_coverage WHERE source_sub = ?", {sourceSub})) {
        if (row.fromMs < row.toMs)
            set = set.inserting(row.fromMs, row.toMs);
    }
    return set;
}

void CalendarBackfillCoverageRepository::record(SQLite::Connection& db,
                                                const std::string& sourceSub, std::int64_t fromMs,
                                                std::int64_t toMs) {
    const auto loaded = load(db, sourceSub);
    const auto merged = loaded.inserting(fromMs, toMs);
    if (merged == loaded)
        return;
    db.execute("DELETE FROM calendar_backfill_coverage WHERE source_sub = ?", {sourceSub});
    for (const auto& interval : merged.intervals) {
        db.execute(
            "INSERT INTO calendar_backfill_coverage (source_sub, from_ms, to_ms) VALUES (?, ?, ?)",
            {sourceSub, interval.fromMs, interval.toMs});
    }
}

CoverageIntervalSet CalendarBackfillCoverageRepository::coverage(const std::string& sourceSub) {
    return read([&](SQLite::Connection& db) { return load(db, sourceSub); });
}

Async::Task<CoverageIntervalSet> CalendarBackfillCoverageRepository::coverageAsync(
    std::string sourceSub) {
    return readAsync(
        [sourceSub = std::move(sourceSub)](SQLite::Connection& db) { return load(db, sourceSub); });
}

void CalendarBackfillCoverageRepository::recordCoverage(const std::string& sourceSub,
                                                        std::int64_t fromMs, std::int64_t toMs) {
    if (fromMs >= toMs)
        return;
    write(MutationOp::insert, [&](SQLite::Connection& db) { record(db, sourceSub, fromMs, toMs); });
}

Async::Task<void> CalendarBackfillCoverageRepository::recordCoverageAsync(std::string sourceSub,
                                                                          std::int64_t fromMs,
                                                                          std::int64_t toMs) {
    if (fromMs >= toMs)
        co_return;
    // Bound to a local first: GCC 12 mishandles temporaries of a co_await operand.
    auto writing = writeAsync(MutationOp::insert,
                              [sourceSub = std::move(sourceSub), fromMs, toMs](
                                  SQLite::Connection& db) { record(db, sourceSub, fromMs, toMs); });
    co_await std::move(writing);
}

void CalendarBackfillCoverageRepository::clearCoverage(const std::string& sourceSub) {
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM calendar_backfill_coverage WHERE source_sub = ?", {sourceSub});
    });
}

namespace CalendarBackfillPolicy {

namespace {

// Whole milliseconds of the horizon, so the cap follows now to the millisecond; saturates instead
// of overflowing for instants near the end of the range.
std::int64_t capAfter(std::int64_t nowMs) {
    constexpr auto horizonMs = static_cast<std::int64_t>(horizonSeconds) * 1000;
    if (nowMs > std::numeric_limits<std::int64_t>::max() - horizonMs)
        return std::numeric_limits<std::int64_t>::max();
    return nowMs + horizonMs;
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> clamp(std::int64_t fromMs, std::int64_t toMs,
                                                           std::int64_t nowMs) {
    const auto start = std::max(fromMs, floorMs);
    const auto end = std::min(toMs, capAfter(nowMs));
    if (start >= end)
        return std::nullopt;
    return std::pair{start, end};
}

}  // namespace CalendarBackfillPolicy

}  // namespace TembraCore
