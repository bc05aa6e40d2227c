#include "TembraCore/Notifications/NotificationStack.h"

#include <algorithm>
#include <iterator>

namespace TembraCore {

std::vector<NotificationSlotPolicy::Placement> NotificationSlotPolicy::placements(
    const std::vector<Slot>& slots, const Rect& area, double margin, double spacing) {
    std::vector<Placement> result;
    double top = area.maxY() - margin;
    const double right = area.maxX() - margin;
    for (const auto& slot : slots) {
        const double y = top - slot.size.height;
        if (slot.surfaceId)
            result.push_back({*slot.surfaceId, {std::max(area.minX, right - slot.size.width), y}});
        top = y - spacing;
    }
    return result;
}

void NotificationStack::present(const Surface& surface) {
    if (auto* existing = visible(surface.id)) {
        if (existing->priority == Priority::top || surface.priority != Priority::top) {
            *existing = surface;
        } else {
            // A standard surface raised to top moves to the front.
            std::erase_if(entries_, [&](const Entry& entry) {
                const auto* held = std::get_if<Surface>(&entry);
                return held && held->id == surface.id;
            });
            enqueue(surface);
        }
    } else if (auto found = std::ranges::find(waiting_, surface.id, &Surface::id);
               found != waiting_.end()) {
        if (surface.priority == Priority::top) {
            waiting_.erase(found);
            enqueue(surface);
        } else {
            *found = surface;
        }
    } else {
        enqueue(surface);
    }
    settle();
}

void NotificationStack::dismiss(const std::string& id) {
    const auto found = std::ranges::find_if(entries_, [&](const Entry& entry) {
        const auto* held = std::get_if<Surface>(&entry);
        return held && held->id == id;
    });
    if (found != entries_.end()) {
        const auto size = std::get<Surface>(*found).size;
        const auto position = entries_.erase(found);
        if (anyLiveDeadline())
            entries_.insert(position, Gap{size});
    } else {
        std::erase_if(waiting_, [&](const Surface& surface) { return surface.id == id; });
    }
    settle();
}

void NotificationStack::resize(const std::string& id, NotificationSlotPolicy::Size size) {
    if (auto* surface = visible(id)) {
        surface->size = size;
        return;
    }
    if (auto found = std::ranges::find(waiting_, id, &Surface::id); found != waiting_.end())
        found->size = size;
}

void NotificationStack::setLiveDeadline(const std::string& id, bool hasLiveDeadline) {
    auto* surface = visible(id);
    if (!surface)
        return;
    surface->hasLiveDeadline = hasLiveDeadline;
    settle();
}

bool NotificationStack::contains(const std::string& id) const {
    const auto visibleIds = this->visibleIds();
    return std::ranges::find(visibleIds, id) != visibleIds.end() ||
           std::ranges::find(waiting_, id, &Surface::id) != waiting_.end();
}

std::vector<std::string> NotificationStack::visibleIds() const {
    std::vector<std::string> ids;
    for (const auto& entry : entries_)
        if (const auto* surface = std::get_if<Surface>(&entry))
            ids.push_back(surface->id);
    return ids;
}

std::vector<std::string> NotificationStack::waitingIds() const {
    std::vector<std::string> ids;
    std::ranges::transform(waiting_, std::back_inserter(ids), &Surface::id);
    return ids;
}

std::vector<NotificationSlotPolicy::Slot> NotificationStack::slots() const {
    std::vector<NotificationSlotPolicy::Slot> result;
    for (const auto& entry : entries_) {
        if (const auto* surface = std::get_if<Surface>(&entry))
            result.push_back({surface->id, surface->size});
        else
            result.push_back({std::nullopt, std::get<Gap>(entry)});
    }
    return result;
}

bool NotificationStack::anyLiveDeadline() const {
    return std::ranges::any_of(entries_, [](const Entry& entry) {
        const auto* surface = std::get_if<Surface>(&entry);
        return surface && surface->hasLiveDeadline;
    });
}

void NotificationStack::enqueue(const Surface& surface) {
    if (surface.priority == Priority::top) {
        entries_.insert(entries_.begin(), surface);
        trimOverflow();
    } else if (entries_.size() >= Constants::maxVisible) {
        waiting_.push_back(surface);
    } else {
        entries_.emplace_back(surface);
    }
}

void NotificationStack::trimOverflow() {
    while (entries_.size() > Constants::maxVisible) {
        // The surface pushed out last comes back first.
        if (const auto* surface = std::get_if<Surface>(&entries_.back()))
            waiting_.insert(waiting_.begin(), *surface);
        entries_.pop_back();
    }
}

void NotificationStack::settle() {
    if (!anyLiveDeadline())
        std::erase_if(entries_,
                      [](const Entry& entry) { return std::holds_alternative<Gap>(entry); });
    while (entries_.size() < Constants::maxVisible && !waiting_.empty()) {
        const auto next = waiting_.front();
        waiting_.erase(waiting_.begin());
        if (next.priority == Priority::top) {
            entries_.insert(entries_.begin(), next);
            trimOverflow();
        } else {
            entries_.emplace_back(next);
        }
    }
}

NotificationStack::Surface* NotificationStack::visible(const std::string& id) {
    for (auto& entry : entries_)
        if (auto* surface = std::get_if<Surface>(&entry); surface && surface->id == id)
            return surface;
    return nullptr;
}

}  // namespace TembraCore
