#pragma once

// The pieces the sidebar rail is made of: the row of one destination (icon, title, count badge,
// active and hover looks, an icon-only collapsed form), the upper-case heading above a group of
// rows, and the rule that decides when the rail is drawn collapsed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Navigation/Destination.h"

namespace TembraDesignSystem {

struct RailCollapse {
    RailCollapse() = delete;
    // Window content width, in points, below which the rail is always collapsed.
    static constexpr double narrowThreshold = 1024;
    static constexpr double expandedWidth = 248;
    static constexpr double collapsedWidth = 64;

    // Strictly below the threshold; a width that is not a number is not narrow.
    static bool isNarrow(double width);
    static bool isCollapsed(bool userCollapsed, double width);
    static double railWidth(bool collapsed) { return collapsed ? collapsedWidth : expandedWidth; }
};

struct RailItem final : UI::CompositeView {
    RailItem(Destination destination, bool isActive, std::optional<std::int64_t> badge,
             bool collapsed, std::function<void()> action)
        : destination(destination),
          isActive(isActive),
          badge(badge),
          collapsed(collapsed),
          action(std::move(action)) {}

    Destination destination;
    bool isActive;
    std::optional<std::int64_t> badge;  // absent: no badge; drawn exactly as passed
    bool collapsed;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override;
};

struct RailSectionLabel final : UI::CompositeView {
    explicit RailSectionLabel(std::string text) : text(std::move(text)) {}
    std::string text;  // a wording key
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
