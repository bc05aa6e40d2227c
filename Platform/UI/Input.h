#pragma once

// Pointer and keyboard vocabulary of the view layer.

#include <functional>
#include <string>

#include "Platform/UI/Geometry.h"

namespace UI {

enum class CursorShape {
    arrow,
    pointingHand,
    iBeam,
    resizeLeftRight,
    resizeUpDown,
    openHand,
    closedHand
};

struct HoverPhase {
    bool active = false;  // false: the pointer left
    Point location;       // in the view's local space
};

struct DragValue {
    Point startLocation;  // global
    Point location;       // global
    Point translation() const {
        return {location.x - startLocation.x, location.y - startLocation.y};
    }
};

enum class Key { character, escape, enter, tab, backspace, up, down, left, right };

enum KeyModifier : unsigned { shift = 1, control = 2, alt = 4, meta = 8 };

struct KeyPress {
    Key key = Key::character;
    std::string text;  // for `character`, lower case
    unsigned modifiers = 0;
};

struct KeyboardShortcut {
    Key key = Key::character;
    std::string text;
    unsigned modifiers = 0;
    std::function<void()> action;
};

}  // namespace UI
