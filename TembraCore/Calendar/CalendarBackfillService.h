#pragma once
// Fetches calendar history outside the regularly synced window on demand: only the ranges of a
// window not yet covered are fetched, applied and recorded as covered, and a failed range cools
// the source down before `backfill` asks again. `refetch` fetches one window now regardless.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/CalendarFetching.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class CalendarBackfillCoverageRepository;
class CalendarNotifying;

class CalendarBackfillService final : public Async::Actor,
                                      public std::enable_shared_from_this<CalendarBackfillService> {
  public:
    enum class Skip { none, clampedEmpty, reconsentNeeded, cooldown, fullyCovered, fetchFailed };

    struct Outcome {
        Skip skip = Skip::none;
        int fetchedSubranges = 0;  // fetched, applied and recorded by this call
        std::int64_t changedRows = 0;
        bool operator==(const Outcome&) const = default;
    };

    // Every window in ms since 1970, half-open.
    using WindowFetch = std::function<Async::Task<CalendarListResult>(
        std::string sourceSub, std::int64_t fromMs, std::int64_t toMs)>;
    // Stores a fetched result without the window purge; returns the changed-row count.
    using ApplyResult =
        std::function<Async::Task<std::int64_t>(std::string sourceSub, CalendarListResult)>;
    using IsReconsentNeeded = std::function<Async::Task<bool>(std::string sourceSub)>;
    using RequestExtraction = std::function<Async::Task<void>(std::int64_t, std::int64_t)>;

    CalendarBackfillService(WindowFetch windowFetch, ApplyResult applyResult,
                            std::shared_ptr<CalendarBackfillCoverageRepository> coverage,
                            IsReconsentNeeded isReconsentNeeded,
                            std::shared_ptr<const CalendarNotifying> notifier,
                            RequestExtraction requestExtraction,
                            std::function<std::int64_t()> nowMs, std::int64_t failureCooldownMs);

    // Never fail: every problem is a Skip.
    Async::Task<Outcome> backfill(std::string sourceSub, std::int64_t fromMs, std::int64_t toMs);
    Async::Task<Outcome> refetch(std::string sourceSub, std::int64_t fromMs, std::int64_t toMs);
    // Fetches, applies and records exactly this window (no clamp, no in-flight key, no notice) and
    // lifts the source's cooldown. Failures pass to the caller.
    Async::Task<std::int64_t> fetchAndApply(std::string sourceSub, std::int64_t fromMs,
                                            std::int64_t toMs);

    // Cancels the source's running fetches and waits until they have ended, so none of them
    // writes after this returns (a disconnect deletes what they stored).
    Async::Task<void> stopSource(std::string sourceSub);

    static std::string_view rawValue(Skip skip);
    static std::optional<Skip> skipFromRawValue(std::string_view text);

  private:
    using InFlightKey = std::tuple<std::string, std::int64_t, std::int64_t>;

    // Fetch, apply and record in a task of its own that `stopSource` can cancel and await.
    Async::Task<std::int64_t> runTracked(std::string sourceSub, std::int64_t fromMs,
                                         std::int64_t toMs);
    Async::Task<std::int64_t> fetchApplyRecord(std::string sourceSub, std::int64_t fromMs,
                                               std::int64_t toMs);
    Async::Task<void> announce(std::string sourceSub, std::int64_t fromMs, std::int64_t toMs);

    WindowFetch windowFetch_;
    ApplyResult applyResult_;
    std::shared_ptr<CalendarBackfillCoverageRepository> coverage_;
    IsReconsentNeeded isReconsentNeeded_;
    std::shared_ptr<const CalendarNotifying> notifier_;
    RequestExtraction requestExtraction_;
    std::function<std::int64_t()> nowMs_;
    std::int64_t failureCooldownMs_;
    TembraLogger log_{"calendar"};
    std::set<InFlightKey> inFlight_;
    std::map<std::string, std::int64_t> failureCooldownUntil_;  // ms since 1970
    // The running fetches of each source, by an id of their own.
    std::map<std::string, std::map<std::uint64_t, Async::TaskHandle<std::int64_t>>> running_;
    std::uint64_t nextRunId_ = 1;
};

}  // namespace TembraCore
