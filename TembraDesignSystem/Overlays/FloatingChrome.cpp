#include "TembraDesignSystem/Overlays/FloatingChrome.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

TokenColor floatingChromeButtonFill(FloatingChromeButton::Role role, bool hovering, bool pressed) {
    if (role == FloatingChromeButton::Role::primary) {
        const double factor = pressed ? 0.82 : hovering ? 0.92 : 1.0;
        return FloatingChrome::accent.withOpacity(factor);
    }
    return pressed    ? FloatingChrome::washPressed
           : hovering ? FloatingChrome::washHover
                      : FloatingChrome::fillRaised;
}

UI::View FloatingChromeButton::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    auto pressed = context.state<bool>("pressed", false);
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 8, nullptr, 0};
    const bool primary = role == Role::primary;
    UI::View label =
        UI::View(
            TembraButtonLabel(DisplayText::catalog(title), icon, TembraButton::Size::sm, false))
            .font(theme.font(13, TembraWeight::medium))
            .foregroundColor(toColor(primary ? FloatingChrome::fill : FloatingChrome::ink))
            .background(UI::View(WashLayer(
                floatingChromeButtonFill(role, hovering.get(), pressed.get()), 8, WashCorners{},
                Motion::easeStandard, theme.reduceMotion ? 0 : Motion::fast)))
            .clipShape(shape);
    if (!primary) {
        label = label.overlay(
            UI::ShapeView(shape, std::nullopt, toColor(FloatingChrome::hairline), 1, true)
                .tag("floatingChromeBorder"));
    }
    return UI::View(PlainButton(label.contentShape({}), action, std::nullopt, false,
                                [pressed](bool down) { pressed.set(down); }))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .tag("floatingChromeButton");
}

UI::View FloatingChromeCard::body(UI::Context&) const {
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 12, nullptr, 0};
    return content.padding(16)
        .frame(FloatingChromeCardMetrics::width, std::nullopt)
        .background(UI::Fill(toColor(FloatingChrome::fill)))
        .clipShape(shape)
        .shadow({toColor(FloatingChrome::shadowColorDeep), FloatingChrome::shadowRadiusDeep / 2, 0,
                 FloatingChrome::shadowYDeep},
                shape)
        .tag("floatingChromeCard");
}

UI::Path countdownArcPath(double progress, double diameter) {
    UI::Path path;
    const double share = std::clamp(progress, 0.0, 1.0);
    if (share <= 0) {
        return path;
    }
    const double centre = diameter / 2;
    const double radius = centre - FloatingChromeRingMetrics::lineWidth / 2;
    // Line segments fine enough (at most 3 degrees each) that the stroke reads as an arc.
    const int steps = std::max(1, static_cast<int>(std::ceil(share * 120)));
    const double start = -std::numbers::pi / 2;
    for (int i = 0; i <= steps; ++i) {
        const double angle = start + 2 * std::numbers::pi * share * i / steps;
        const UI::Point p{centre + radius * std::cos(angle), centre + radius * std::sin(angle)};
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    return path;
}

namespace floating_chrome_detail {

// The text toolkit here cannot select a font's tabular figures, so each character gets a cell as
// wide as the widest digit: the number keeps its width as it counts down.
UI::View digitCells(const std::string& number, const UI::Font& font) {
    double cell = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        cell = std::max(cell, UI::measureText(std::string(1, digit), font, std::nullopt, 1).width);
    }
    std::vector<UI::View> cells;
    for (const char c : number) {
        cells.push_back(
            UI::Text(std::string(1, c)).tag("ringDigit").fixedSize().frame(cell, std::nullopt));
    }
    return UI::HStack(UI::VerticalAlignment::center, 0, std::move(cells))
        .font(font)
        .lineLimit(1)
        .tag("ringDigits");
}

}  // namespace floating_chrome_detail

UI::View FloatingChromeCountdownRing::body(UI::Context& context) const {
    using floating_chrome_detail::digitCells;
    const Theme& theme = context.environment<TembraThemeKey>();
    const double d = FloatingChromeRingMetrics::diameter;
    const UI::ShapeOutline circle{UI::ShapeKind::circle, 0, nullptr, 0};
    const UI::ShapeOutline arc{UI::ShapeKind::path, 0,
                               std::make_shared<const UI::Path>(countdownArcPath(progress, d)), 0};
    return UI::ZStack(UI::Alignment::center(),
                      {UI::ShapeView(circle, std::nullopt, toColor(track),
                                     FloatingChromeRingMetrics::lineWidth, true)
                           .tag("ringTrack"),
                       UI::StrokedShape(arc, FloatingChromeRingMetrics::lineWidth)
                           .foregroundColor(toColor(progressInk))
                           .tag("ringArc"),
                       digitCells(std::to_string(secondsRemaining),
                                  theme.tabularFont(11.5, TembraWeight::semibold))
                           .foregroundColor(toColor(digitInk))})
        .frame(d, d)
        .accessibility({std::nullopt, true})
        .tag("countdownRing");
}

}  // namespace TembraDesignSystem
