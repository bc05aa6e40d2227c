#pragma once

// Which notice surfaces are visible in the stacked column, in which order, and which wait for
// room. A plain value: the notice panel controller owns one on the main actor and lays its
// panels out with `NotificationSlotPolicy`.

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "TembraCore/Notifications/NotificationSlotPolicy.h"

namespace TembraCore {

class NotificationStack {
  public:
    struct Constants {
        static constexpr std::size_t maxVisible = 3;
    };

    enum class Priority { standard, top };

    struct Surface {
        std::string id;  // one surface per id, visible or waiting
        NotificationSlotPolicy::Size size;
        Priority priority = Priority::standard;
        // Shows a running countdown; while a visible surface has one, the column does not close
        // up after a dismissal, so the countdown does not move under the pointer.
        bool hasLiveDeadline = false;
        bool operator==(const Surface&) const = default;
    };

    // Inserts the surface, or updates the one with its id.
    void present(const Surface& surface);
    // Removes the surface with the id, visible or waiting.
    void dismiss(const std::string& id);
    // Stores a new size for the visible or waiting surface; the column is not settled.
    void resize(const std::string& id, NotificationSlotPolicy::Size size);
    // Only for a visible surface; a waiting or unknown id changes nothing.
    void setLiveDeadline(const std::string& id, bool hasLiveDeadline);

    bool contains(const std::string& id) const;
    std::vector<std::string> visibleIds() const;
    std::vector<std::string> waitingIds() const;
    // The column as slots, gaps included.
    std::vector<NotificationSlotPolicy::Slot> slots() const;
    bool anyLiveDeadline() const;

    bool operator==(const NotificationStack&) const = default;

  private:
    // The room of a surface dismissed under a live countdown.
    using Gap = NotificationSlotPolicy::Size;
    using Entry = std::variant<Surface, Gap>;

    void enqueue(const Surface& surface);
    void trimOverflow();
    void settle();
    Surface* visible(const std::string& id);

    std::vector<Entry> entries_;    // top first, never more than maxVisible after an operation
    std::vector<Surface> waiting_;  // front first
};

}  // namespace TembraCore
