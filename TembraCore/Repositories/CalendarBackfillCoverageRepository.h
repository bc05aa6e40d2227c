#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/CoverageIntervalSet.h"
#include "TembraCore/Models/CalendarRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

// Compiled once, in CalendarBackfillCoverageRepository.cpp.
extern template class BaseRepository<CalendarBackfillCoverageRow>;

// Which ranges of each source's history backfill has fetched, stored as the source's merged
// intervals (its rows are always rewritten as a whole).
class CalendarBackfillCoverageRepository final
    : public BaseRepository<CalendarBackfillCoverageRow> {
  public:
    using BaseRepository::BaseRepository;

    // The merged intervals of the source's rows, whatever their order; empty rows are ignored.
    CoverageIntervalSet coverage(const std::string& sourceSub);
    Async::Task<CoverageIntervalSet> coverageAsync(std::string sourceSub);
    // Merges [fromMs, toMs) into the source's coverage; an empty interval, or one already
    // covered, writes nothing.
    void recordCoverage(const std::string& sourceSub, std::int64_t fromMs, std::int64_t toMs);
    Async::Task<void> recordCoverageAsync(std::string sourceSub, std::int64_t fromMs,
                                          std::int64_t toMs);
    void clearCoverage(const std::string& sourceSub);

  private:
    static CoverageIntervalSet load(SQLite::Connection& db, const std::string& sourceSub);
    static void record(SQLite::Connection& db, const std::string& sourceSub, std::int64_t fromMs,
                       std::int64_t toMs);
};

// The bounds within which calendar history may be backfilled at all.
namespace CalendarBackfillPolicy {

// The span of history the application asks to backfill for each active, visible source.
inline constexpr double lookbackSeconds = 31'536'000;
// 2000-01-01T00:00:00Z: no clamped window starts earlier.
inline constexpr std::int64_t floorMs = 946'684'800'000;
// 1,095 days: no clamped window ends later than this after now.
inline constexpr double horizonSeconds = 94'608'000;

// The part of [fromMs, toMs) that lies within the floor and now plus the horizon; nothing when no
// part does. Reads no clock.
std::optional<std::pair<std::int64_t, std::int64_t>> clamp(std::int64_t fromMs, std::int64_t toMs,
                                                           std::int64_t nowMs);

}  // namespace CalendarBackfillPolicy

}  // namespace TembraCore
