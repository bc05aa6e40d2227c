#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Models/CalendarRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

// Compiled once, in CalendarEventRepository.cpp.
extern template class BaseRepository<CalendarEvent>;

// The calendar mirror: every event of every connected source plus the application's own virtual
// events. Rows are not user-owned; deletions are physical.
class CalendarEventRepository final : public BaseRepository<CalendarEvent> {
  public:
    using BaseRepository::BaseRepository;

    std::optional<CalendarEvent> event(const std::string& id);
    std::optional<CalendarEvent> event(const std::string& sourceSub,
                                       const std::string& sourceEventId);
    // Timed events starting in [from, to) and all-day events whose span overlaps it, by start.
    std::vector<CalendarEvent> events(std::int64_t from, std::int64_t to);
    std::int64_t countEvents(const std::string& sourceSub);

    // Gives an empty id a new identifier, stamps the write times and saves by primary key.
    CalendarEvent insert(CalendarEvent event) override;
    // Upserts by (source, source event id), keeping the stored id and creation time.
    CalendarEvent upsertEvent(CalendarEvent event);
    // One transaction; events whose content matches the stored row are skipped. Returns how many
    // rows were written.
    std::int64_t upsertEvents(const std::vector<CalendarEvent>& events);

    std::int64_t deleteEvents(const std::string& sourceSub,
                              const std::vector<std::string>& sourceEventIds);
    // Removes the source's events starting in [from, to) that the source no longer returned.
    std::int64_t deleteEvents(const std::string& sourceSub, std::int64_t from, std::int64_t to,
                              const std::set<std::string>& keeping);
    void deleteEvents(const std::string& sourceSub);
    bool deleteEvent(const std::string& sourceSub, const std::string& sourceEventId);
    // Only a virtual event can be removed by id alone.
    bool deleteVirtualEvent(const std::string& id);
    std::int64_t deleteAll();

    // "Quick recording" when no title is given.
    CalendarEvent createVirtualEvent(const std::optional<std::string>& title,
                                     std::optional<std::int64_t> startsAtMs);

  private:
    static void prepare(CalendarEvent& event);
    static CalendarEvent upsertPrepared(SQLite::Connection& db, const CalendarEvent& event);
    std::int64_t countThenDelete(MutationOp op, const std::string& clause,
                                 const SQLite::Arguments& arguments);
};

}  // namespace TembraCore
