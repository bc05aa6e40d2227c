#pragma once

#include <optional>
#include <string>
#include <vector>

namespace TembraCore {

// Where stacked notices go on the screen: a column at the top-right corner of an area, top first.
struct NotificationSlotPolicy {
    struct Constants {
        static constexpr double margin = 16;   // points from the area's top and right edges
        static constexpr double spacing = 12;  // points between two consecutive slots
    };

    // Measured size of a surface, in points.
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };

    // The bottom-left corner of a placed surface, in the area's coordinates (y growing upward).
    struct Origin {
        double x = 0;
        double y = 0;
        bool operator==(const Origin&) const = default;
    };

    // A rectangle in the window system's screen coordinates, y growing upward.
    struct Rect {
        double minX = 0;
        double minY = 0;
        double width = 0;
        double height = 0;

        // The right and top edges, unchecked: a negative size gives an edge below the minimum.
        double maxX() const { return minX + width; }
        double maxY() const { return minY + height; }

        bool operator==(const Rect&) const = default;
    };

    // One position of the column; no id is a gap that only takes room.
    struct Slot {
        std::optional<std::string> surfaceId;
        Size size;
        bool operator==(const Slot&) const = default;
    };

    struct Placement {
        std::string surfaceId;
        Origin origin;
        bool operator==(const Placement&) const = default;
    };

    // One placement per occupied slot, in column order. Surfaces are right-aligned but never left
    // of `area.minX`; nothing is clamped at the bottom.
    static std::vector<Placement> placements(const std::vector<Slot>& slots, const Rect& area,
                                             double margin = Constants::margin,
                                             double spacing = Constants::spacing);
};

}  // namespace TembraCore
