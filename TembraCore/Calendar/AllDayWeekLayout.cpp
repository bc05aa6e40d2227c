#include "TembraCore/Calendar/AllDayWeekLayout.h"

#include <algorithm>

#include "TembraCore/Calendar/CalendarEventDay.h"

namespace TembraCore::AllDayWeekLayout {

namespace all_day_week_layout_detail {

struct Record {
    const FederatedEvent* event;
    int startColumn;
    int endColumn;  // inclusive
};

}  // namespace all_day_week_layout_detail

std::vector<Placement> layout(const std::vector<FederatedEvent>& events,
                              const std::vector<std::int64_t>& daysMs,
                              const GregorianCalendar& calendar) {
    using all_day_week_layout_detail::Record;
    if (daysMs.size() != 7)
        return {};
    const std::int64_t weekStart = calendar.startOfDay(daysMs.front()).value_or(daysMs.front());

    std::vector<Record> records;
    for (const auto& item : events) {
        if (!item.event.isAllDay || !item.event.startsAtMs)
            continue;
        const auto span =
            CalendarEventDay::allDaySpan(*item.event.startsAtMs, item.event.endsAtMs, calendar);
        const int startOffset = calendar.daysBetween(weekStart, span.firstMs).value_or(0);
        const int endOffset = calendar.daysBetween(weekStart, span.lastMs).value_or(0);
        if (endOffset < 0 || startOffset > 6)
            continue;
        records.push_back({&item, std::max(startOffset, 0), std::min(endOffset, 6)});
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.startColumn != b.startColumn)
            return a.startColumn < b.startColumn;
        return a.event->event.id < b.event->event.id;
    });

    std::vector<int> rowEnds;  // last occupied column of each row
    std::vector<Placement> placements;
    placements.reserve(records.size());
    for (const Record& record : records) {
        std::size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] >= record.startColumn)
            ++row;
        if (row == rowEnds.size())
            rowEnds.push_back(record.endColumn);
        else
            rowEnds[row] = record.endColumn;
        placements.push_back({*record.event, record.startColumn,
                              record.endColumn - record.startColumn + 1, static_cast<int>(row)});
    }
    return placements;
}

}  // namespace TembraCore::AllDayWeekLayout
