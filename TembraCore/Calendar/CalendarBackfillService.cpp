#include "TembraCore/Calendar/CalendarBackfillService.h"

#include <array>
#include <utility>
#include <vector>

#include "Platform/Async/Cancellation.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Calendar/CoverageIntervalSet.h"
#include "TembraCore/Calendar/LocalCalendarStore.h"
#include "TembraCore/Repositories/CalendarBackfillCoverageRepository.h"

namespace TembraCore {

namespace calendar_backfill_detail {

constexpr std::array<std::string_view, 6> skipNames = {
    "none", "clampedEmpty", "reconsentNeeded", "cooldown", "fullyCovered", "fetchFailed"};

}  // namespace calendar_backfill_detail

std::string_view CalendarBackfillService::rawValue(Skip skip) {
    return calendar_backfill_detail::skipNames[static_cast<std::size_t>(skip)];
}

std::optional<CalendarBackfillService::Skip> CalendarBackfillService::skipFromRawValue(
    std::string_view text) {
    for (std::size_t index = 0; index < calendar_backfill_detail::skipNames.size(); ++index) {
        if (calendar_backfill_detail::skipNames[index] == text)
            return static_cast<Skip>(index);
    }
    return std::nullopt;
}

CalendarBackfillService::CalendarBackfillService(
    WindowFetch windowFetch, ApplyResult applyResult,
    std::shared_ptr<CalendarBackfillCoverageRepository> coverage,
    IsReconsentNeeded isReconsentNeeded, std::shared_ptr<const CalendarNotifying> notifier,
    RequestExtraction requestExtraction, std::function<std::int64_t()> nowMs,
    std::int64_t failureCooldownMs)
    : windowFetch_(std::move(windowFetch)),
      applyResult_(std::move(applyResult)),
      coverage_(std::move(coverage)),
      isReconsentNeeded_(std::move(isReconsentNeeded)),
      notifier_(std::move(notifier)),
      requestExtraction_(std::move(requestExtraction)),
      nowMs_(std::move(nowMs)),
      failureCooldownMs_(failureCooldownMs) {}

Async::Task<CalendarBackfillService::Outcome> CalendarBackfillService::backfill(
    std::string sourceSub, std::int64_t fromMs, std::int64_t toMs) {
    co_await enter();
    const auto window = CalendarBackfillPolicy::clamp(fromMs, toMs, nowMs_());
    if (!window)
        co_return Outcome{Skip::clampedEmpty, 0, 0};
    const std::int64_t windowFrom = window->first;
    const std::int64_t windowTo = window->second;
    const bool reconsentNeeded = co_await isReconsentNeeded_(sourceSub);
    co_await enter();
    if (reconsentNeeded) {
        log_.debug("backfill skipped — source needs reconsent");
        co_return Outcome{Skip::reconsentNeeded, 0, 0};
    }
    const auto cooling = failureCooldownUntil_.find(sourceSub);
    if (cooling != failureCooldownUntil_.end() && nowMs_() < cooling->second)
        co_return Outcome{Skip::cooldown, 0, 0};

    CoverageIntervalSet covered;
    try {
        covered = co_await coverage_->coverageAsync(sourceSub);
    } catch (...) {
        covered = CoverageIntervalSet();  // an unreadable coverage only costs a refetch
    }
    co_await enter();
    const auto synced = LocalSyncWindow::window(nowMs_());
    covered = covered.inserting(synced.first, synced.second);
    const std::vector<CoverageIntervalSet::Interval> gaps = covered.gaps(windowFrom, windowTo);
    if (gaps.empty())
        co_return Outcome{Skip::fullyCovered, 0, 0};

    Outcome outcome;
    for (const CoverageIntervalSet::Interval& gap : gaps) {
        const InFlightKey key{sourceSub, gap.fromMs, gap.toMs};
        if (inFlight_.contains(key))
            continue;
        inFlight_.insert(key);
        bool failed = false;
        std::int64_t changed = 0;
        try {
            changed = co_await runTracked(sourceSub, gap.fromMs, gap.toMs);
        } catch (...) {
            failed = true;
        }
        co_await enter();
        inFlight_.erase(key);
        if (failed) {
            log_.debug("backfill subrange fetch failed; cooling down + will retry");
            failureCooldownUntil_[sourceSub] = nowMs_() + failureCooldownMs_;
            outcome.skip = Skip::fetchFailed;
            break;
        }
        failureCooldownUntil_.erase(sourceSub);
        outcome.changedRows += changed;
        outcome.fetchedSubranges += 1;
    }
    if (outcome.changedRows > 0)
        co_await announce(sourceSub, windowFrom, windowTo);
    co_return outcome;
}

Async::Task<CalendarBackfillService::Outcome> CalendarBackfillService::refetch(
    std::string sourceSub, std::int64_t fromMs, std::int64_t toMs) {
    co_await enter();
    const auto window = CalendarBackfillPolicy::clamp(fromMs, toMs, nowMs_());
    if (!window)
        co_return Outcome{Skip::clampedEmpty, 0, 0};
    const std::int64_t windowFrom = window->first;
    const std::int64_t windowTo = window->second;
    const bool reconsentNeeded = co_await isReconsentNeeded_(sourceSub);
    co_await enter();
    if (reconsentNeeded) {
        log_.debug("refetch skipped — source needs reconsent");
        co_return Outcome{Skip::reconsentNeeded, 0, 0};
    }
    const InFlightKey key{sourceSub, windowFrom, windowTo};
    const bool inserted = inFlight_.insert(key).second;
    bool failed = false;
    std::int64_t changed = 0;
    try {
        changed = co_await fetchAndApply(sourceSub, windowFrom, windowTo);
    } catch (...) {
        failed = true;
    }
    co_await enter();
    if (failed) {
        log_.debug("refetch failed; no cooldown stamped — the caller asked for this window now");
        if (inserted)
            inFlight_.erase(key);
        co_return Outcome{Skip::fetchFailed, 0, 0};
    }
    if (changed > 0)
        co_await announce(sourceSub, windowFrom, windowTo);
    co_await enter();
    if (inserted)
        inFlight_.erase(key);
    co_return Outcome{Skip::none, 1, changed};
}

Async::Task<std::int64_t> CalendarBackfillService::fetchAndApply(std::string sourceSub,
                                                                 std::int64_t fromMs,
                                                                 std::int64_t toMs) {
    const std::int64_t changed = co_await runTracked(sourceSub, fromMs, toMs);
    co_await enter();
    failureCooldownUntil_.erase(sourceSub);
    co_return changed;
}

Async::Task<void> CalendarBackfillService::stopSource(std::string sourceSub) {
    co_await enter();
    const auto found = running_.find(sourceSub);
    if (found == running_.end())
        co_return;
    std::vector<Async::TaskHandle<std::int64_t>> tasks;
    for (const auto& entry : found->second)
        tasks.push_back(entry.second);
    for (const auto& task : tasks)
        task.cancel();
    for (const auto& task : tasks) {
        try {
            co_await task.value();
        } catch (...) {
            // Its caller sees the failure; here only its end matters.
        }
    }
}

Async::Task<std::int64_t> CalendarBackfillService::runTracked(std::string sourceSub,
                                                              std::int64_t fromMs,
                                                              std::int64_t toMs) {
    co_await enter();
    const std::uint64_t id = nextRunId_++;
    std::shared_ptr<CalendarBackfillService> self = shared_from_this();
    Async::TaskHandle<std::int64_t> task =
        Async::spawn(Async::ThreadPool::shared(), [self, sourceSub, fromMs, toMs] {
            return self->fetchApplyRecord(sourceSub, fromMs, toMs);
        });
    running_[sourceSub].insert_or_assign(id, task);
    std::exception_ptr failure;
    std::int64_t changed = 0;
    try {
        changed = co_await task.value();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await enter();
    const auto source = running_.find(sourceSub);
    if (source != running_.end()) {
        source->second.erase(id);
        if (source->second.empty())
            running_.erase(source);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return changed;
}

Async::Task<std::int64_t> CalendarBackfillService::fetchApplyRecord(std::string sourceSub,
                                                                    std::int64_t fromMs,
                                                                    std::int64_t toMs) {
    CalendarListResult fetched = co_await windowFetch_(sourceSub, fromMs, toMs);
    co_await Async::checkCancellation();
    const std::int64_t changed = co_await applyResult_(sourceSub, std::move(fetched));
    co_await Async::checkCancellation();
    co_await coverage_->recordCoverageAsync(sourceSub, fromMs, toMs);
    co_return changed;
}

Async::Task<void> CalendarBackfillService::announce(std::string sourceSub, std::int64_t fromMs,
                                                    std::int64_t toMs) {
    notifier_->post(calendarSyncCompletedNotification, sourceSub);
    co_await requestExtraction_(fromMs, toMs);
}

}  // namespace TembraCore
