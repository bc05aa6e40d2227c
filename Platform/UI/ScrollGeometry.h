#pragma once

// What a scroll view reports of itself: where its content stands and who is moving it.

namespace UI {

// Interacting and decelerating are the user's (wheel, drag and the glide after it); animating is
// a programmatic move; tracking is a touch that has not moved yet.
enum class ScrollPhase { idle, tracking, interacting, decelerating, animating };

struct ScrollGeometry {
    double contentOffsetY = 0;   // points scrolled from the top
    double containerHeight = 0;  // points
    double contentHeight = 0;    // points
    friend bool operator==(const ScrollGeometry&, const ScrollGeometry&) = default;
};

}  // namespace UI
