#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/Async/Actor.h"
#include "TembraCore/Calendar/CalendarFetching.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class CalendarDefaultsSyncing;
class CalendarEventRepository;
class CalendarNotifying;
class CalendarSyncStateRepository;

enum class CalendarSyncMode { full, incremental };
std::string_view rawValue(CalendarSyncMode mode);

// Where a sync pass failed, for the coordinator to classify.
enum class CalendarSyncStage { cursorRead, fetch, apply, cursorPersist, unattributed };
std::string_view rawValue(CalendarSyncStage stage);
std::optional<CalendarSyncStage> calendarSyncStageFromRawValue(std::string_view raw);

// A failed pass: its stage and the error that stopped it.
class CalendarSyncPassError : public std::runtime_error {
  public:
    CalendarSyncPassError(CalendarSyncStage stage, std::exception_ptr underlying);
    CalendarSyncStage stage() const { return stage_; }
    const std::exception_ptr& underlying() const { return underlying_; }

  private:
    CalendarSyncStage stage_;
    std::exception_ptr underlying_;
};

struct CalendarSyncPassResult {
    CalendarSyncMode mode = CalendarSyncMode::full;
    std::int64_t upserted = 0;  // events the fetch returned
    std::optional<std::string> newSyncToken;

    bool operator==(const CalendarSyncPassResult&) const = default;
};

// One synchronisation pass of one calendar source.
class CalendarSyncing {
  public:
    virtual ~CalendarSyncing() = default;
    virtual Async::Task<CalendarSyncPassResult> syncOnce() = 0;
};

// Runs the passes of one source: reads the stored sync token, fetches what changed since it (or a
// full snapshot without one), applies it to the source cache and the account mirror, refreshes the
// default reminders, stores the new token and announces a change. An expired token is dropped and
// the pass runs again as a full one. Everything between passes lives in the source's
// `calendar_sync_state` row, so a failed pass is simply asked again by the next one.
class CalendarSyncManager final : public Async::Actor, public CalendarSyncing {
  public:
    using PassResult = CalendarSyncPassResult;

    // `nowMs`: the wall clock, ms since 1970. `defaults`: absent for sources without default
    // reminders (the local calendar store).
    CalendarSyncManager(std::string sourceSub, std::shared_ptr<CalendarFetching> client,
                        std::shared_ptr<CalendarEventRepository> sourceEvents,
                        std::shared_ptr<CalendarSyncStateRepository> syncState,
                        std::shared_ptr<CalendarEventRepository> mirrorEvents,
                        std::shared_ptr<const CalendarNotifying> notifier,
                        std::function<std::int64_t()> nowMs,
                        std::shared_ptr<CalendarDefaultsSyncing> defaults);

    // Throws CalendarSyncPassError, or the bare syncTokenExpired CalendarClientError when even the
    // full pass was refused that way.
    Async::Task<PassResult> syncOnce() override;

  private:
    Async::Task<PassResult> runPass(std::optional<std::string> syncToken);
    // Stores the token and full-sync time of a finished pass; true when the token changed.
    bool persistCursor(const CalendarListResult& result, bool ranWithoutToken);

    std::string sourceSub_;
    std::shared_ptr<CalendarFetching> client_;
    std::shared_ptr<CalendarEventRepository> sourceEvents_;
    std::shared_ptr<CalendarSyncStateRepository> syncState_;
    std::shared_ptr<CalendarEventRepository> mirrorEvents_;
    std::shared_ptr<const CalendarNotifying> notifier_;
    std::function<std::int64_t()> nowMs_;
    std::shared_ptr<CalendarDefaultsSyncing> defaults_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
