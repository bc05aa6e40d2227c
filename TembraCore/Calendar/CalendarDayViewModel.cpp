#include "TembraCore/Calendar/CalendarDayViewModel.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "TembraCore/Calendar/EventLayoutEngine.h"

namespace TembraCore::CalendarDayViewModel {

Partition partition(const std::vector<FederatedEvent>& events) {
    Partition result;
    std::vector<const FederatedEvent*> timed;
    for (const auto& item : events) {
        if (item.event.isAllDay)
            result.allDay.push_back(item);
        else
            timed.push_back(&item);
    }
    std::stable_sort(result.allDay.begin(), result.allDay.end(),
                     [](const FederatedEvent& a, const FederatedEvent& b) {
                         return a.event.startsAtMs.value_or(0) < b.event.startsAtMs.value_or(0);
                     });

    std::vector<EventLayoutEngine::Input> inputs;
    std::unordered_map<std::string, const FederatedEvent*> byId;
    for (const FederatedEvent* item : timed) {
        byId.emplace(item->event.id, item);  // the first of equal ids wins
        if (item->event.startsAtMs) {
            const std::int64_t start = *item->event.startsAtMs;
            inputs.push_back({item->event.id, start, item->event.endsAtMs.value_or(start)});
        }
    }
    for (auto& placement : EventLayoutEngine::layout(std::move(inputs))) {
        const auto found = byId.find(placement.id);
        if (found != byId.end())
            result.timed.push_back({*found->second, placement.columnIndex, placement.columnCount});
    }
    return result;
}

}  // namespace TembraCore::CalendarDayViewModel
