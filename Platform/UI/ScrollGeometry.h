#pragma once

// What a scroll view reports of itself: where its content stands and who is moving it; and the
// edges a program can ask it to stand at.

#include <optional>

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

enum class ScrollEdge { top, bottom };

// Where a program holds a scroll view: at an edge (kept there as the content and the container
// change size), or, with none, wherever the user left it. A user scroll clears the edge.
struct ScrollPosition {
    std::optional<ScrollEdge> edge;
    friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

}  // namespace UI
