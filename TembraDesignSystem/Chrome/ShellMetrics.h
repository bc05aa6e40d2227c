#pragma once

// Fixed sizes, in points, that the rail, the menus opening from it and the command palette share;
// and the calendar source the calendar screen highlights.

#include <optional>
#include <string>

namespace TembraDesignSystem {

struct ShellMetrics {
    ShellMetrics() = delete;
    static constexpr double calendarRowIconSize = 20;
    static constexpr double modeTileSize = 26;
    static constexpr double railMenuWidth = 224;
    static constexpr double accountRowMinHeight = 34;
    static constexpr double accountAvatarSize = 22;
    static constexpr double railDetailSize = 14;
    static constexpr double markTileSize = 30;
    static constexpr double paletteMaxWidth = 580;
    static constexpr double paletteListMaxHeight = 320;
    static constexpr double paletteTopInset = 88;
    static constexpr double railItemSpacing = 2;
    static constexpr double paletteWidth() { return paletteMaxWidth; }
    static constexpr double paletteTop() { return paletteTopInset; }
};

struct CalendarSourceHighlight {
    std::string sub;                   // id of the highlighted calendar source
    std::optional<std::string> label;  // its rail name; none when the rail does not list it
    friend bool operator==(const CalendarSourceHighlight&,
                           const CalendarSourceHighlight&) = default;
};

}  // namespace TembraDesignSystem
