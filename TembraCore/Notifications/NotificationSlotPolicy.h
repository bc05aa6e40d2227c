#pragma once

namespace TembraCore {

// Where stacked notices go on the screen.
struct NotificationSlotPolicy {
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
};

}  // namespace TembraCore
