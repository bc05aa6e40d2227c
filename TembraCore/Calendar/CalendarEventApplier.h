#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarFetching.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {

class CalendarEventRepository;

// Writes one fetch result of a calendar source into the source's cache and the account's mirror:
// cancelled events leave both, changed events are rewritten in both, unchanged ones cost one read
// and no write, and a complete snapshot of a window drops the window's rows the source no longer
// lists. Each step is one transaction per store, cache first; a failed write stops the apply and is
// thrown, and the next pass repairs whatever the mirror missed because it compares by content.
class CalendarEventApplier {
  public:
    struct Outcome {
        std::int64_t purgedCancelled = 0;   // cache rows removed as cancelled
        std::int64_t changedReconcile = 0;  // rows written: the larger of the two stores' counts
        std::int64_t purgedSnapshot = 0;    // stale window rows removed: the larger of the two

        std::int64_t total() const { return purgedCancelled + changedReconcile + purgedSnapshot; }
        bool operator==(const Outcome&) const = default;
    };

    // The longest id list one delete statement carries: well under SQLite's host-parameter limit.
    static constexpr std::size_t maxIdsPerDelete = 500;

    CalendarEventApplier(std::string sourceSub,
                         std::shared_ptr<CalendarEventRepository> sourceEvents,
                         std::shared_ptr<CalendarEventRepository> mirrorEvents);

    // `reconcileWindow`: purge the window of a full-window snapshot (sync passes; backfill does
    // not). Throws the first TembraDatabaseError of a write.
    Outcome apply(const CalendarListResult& result, bool reconcileWindow) const;

    // The stored row of one event: attendees sorted by address then name, JSON with sorted keys,
    // so an unchanged event equals its stored row.
    static CalendarEvent row(const std::string& sourceSub, const RemoteCalendarEvent& event);

  private:
    std::int64_t deleteCancelled(CalendarEventRepository& store,
                                 const std::vector<std::string>& ids) const;

    std::string sourceSub_;
    std::shared_ptr<CalendarEventRepository> sourceEvents_;
    std::shared_ptr<CalendarEventRepository> mirrorEvents_;
};

}  // namespace TembraCore
