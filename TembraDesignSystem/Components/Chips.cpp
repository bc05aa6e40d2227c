#include "TembraDesignSystem/Components/Chips.h"

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

const UI::ShapeOutline chipShape{UI::ShapeKind::roundedRectangle, 6, nullptr, 0};

// The family's shared shape: inset, minimum size, fill, clip.
UI::View dress(UI::View row, UI::Color foreground, double inset, std::optional<double> minWidth,
               double minHeight, UI::Color fill, UI::ShapeOutline shape) {
    return row.foregroundColor(foreground)
        .padding(UI::EdgeInsets::horizontal(inset))
        .frame(UI::FlexFrame{.minWidth = minWidth, .minHeight = minHeight})
        .background(UI::Fill(fill).tag("chipFill"))
        .clipShape(shape);
}

}  // namespace

UI::View Chip::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    const UI::Color foreground = toColor(accent ? palette.accent : palette.inkSecondary);
    std::vector<UI::View> parts;
    if (dotColor) {
        parts.push_back(UI::Circle(toColor(*dotColor)).tag("chipDot").frame(7, 7));
    }
    if (icon) {
        parts.push_back(UI::View(TembraIcon(*icon, 16, 1.5)).tag("chipIcon"));
    }
    parts.push_back(text.text().font(theme.font(11, TembraWeight::medium)).tag("chipLabel"));
    if (count) {
        parts.push_back(UI::Text(std::to_string(*count))
                            .font(theme.tabularFont(11, TembraWeight::medium))
                            .tag("chipCount")
                            .opacity(0.8));
    }
    if (onRemove) {
        auto glyph = UI::View(TembraIcon(IconName::close, 12, 1.5))
                         .foregroundColor(toColor(palette.inkTertiary));
        parts.push_back(UI::View(PlainButton(glyph, onRemove,
                                             Strings::localized(LocalizedKey{"chip.remove", {}})))
                            .tag("chipRemove"));
    }
    return dress(UI::HStack(UI::VerticalAlignment::center, 4, std::move(parts)), foreground, 8,
                 std::nullopt, 22, toColor(accent ? palette.accentSoft : palette.surfaceSunken),
                 chipShape);
}

UI::View CountChip::body(UI::Context& context) const {
    if (count == 0) {
        return UI::EmptyView();
    }
    const Theme& theme = context.environment<TembraThemeKey>();
    auto label = UI::Text(std::to_string(count)).font(theme.tabularFont(11, TembraWeight::medium));
    auto chip = dress(label, toColor(theme.palette.inkSecondary), 6, 20, 20,
                      toColor(theme.palette.surfaceSunken), chipShape);
    if (accessibilityLabel) {
        return chip.help(Strings::localized(*accessibilityLabel));
    }
    return chip;
}

UI::View FilterChip::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    auto hovering = context.state<bool>("hovering", false);
    const bool hovered = hovering.get();
    const TokenColor foreground = isOn      ? palette.accent
                                  : hovered ? palette.ink
                                            : palette.inkSecondary;
    const TokenColor fill = isOn      ? palette.accentSoft
                            : hovered ? palette.surfaceHover
                                      : TokenColor::clear();
    const TokenColor border = isOn ? palette.accentLine : palette.line;
    std::vector<UI::View> parts;
    if (icon) {
        parts.push_back(UI::View(TembraIcon(*icon, 14, 1.5)).tag("chipIcon"));
    }
    parts.push_back(text.text().font(theme.font(12, TembraWeight::medium)).tag("chipLabel"));
    const UI::ShapeOutline capsule{UI::ShapeKind::capsule, 0, nullptr, 0};
    return dress(UI::HStack(UI::VerticalAlignment::center, 5, std::move(parts)),
                 toColor(foreground), 12, std::nullopt, 24, toColor(fill), capsule)
        .overlay(UI::ShapeView(capsule, std::nullopt, toColor(border), 1, true).tag("chipBorder"))
        .onHover([hovering](bool inside) { hovering.set(inside); });
}

}  // namespace TembraDesignSystem
