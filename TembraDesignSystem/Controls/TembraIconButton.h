#pragma once

// The square icon-only button: a glyph on a rounded tile that tints on hover, shows a toggled
// state and dims when disabled, with an optional badge straddling its top-trailing corner; and the
// small counter pill made for that corner.

#include <cstdint>
#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TembraIconButtonMetrics {
    double tileSide;
    double glyphSize;
    double cornerRadius;
};
TembraIconButtonMetrics tembraIconButtonMetrics(TembraButton::Size size);

struct TembraIconButtonColors {
    TokenColor glyph;
    TokenColor tile;
    friend bool operator==(const TembraIconButtonColors&, const TembraIconButtonColors&) = default;
};
TembraIconButtonColors tembraIconButtonColors(const Palette& palette, bool isEnabled, bool isOn,
                                              bool hovering);

struct TembraIconButton final : UI::CompositeView {
    TembraIconButton(IconName icon, LocalizedKey label, TembraButton::Size size, bool isOn,
                     std::function<void()> action)
        : icon(icon), label(std::move(label)), size(size), isOn(isOn), action(std::move(action)) {}
    // `badge` is called once, here.
    TembraIconButton(IconName icon, LocalizedKey label, TembraButton::Size size, bool isOn,
                     std::function<void()> action, const std::function<UI::View()>& badge)
        : icon(icon),
          label(std::move(label)),
          size(size),
          isOn(isOn),
          action(std::move(action)),
          badge(badge()) {}

    IconName icon;
    LocalizedKey label;  // the accessibility label; never drawn
    TembraButton::Size size;
    bool isOn;
    std::function<void()> action;
    UI::View badge;

    static constexpr double strokeWidth = 1.75;
    // Where the badge's top-trailing corner sits from the tile's: right and up, in points.
    static constexpr double badgeOffset = 5;

    UI::View body(UI::Context& context) const override;
};

struct CountBadge final : UI::CompositeView {
    explicit CountBadge(std::int64_t count) : count(count) {}
    std::int64_t count;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
