#include "TembraDesignSystem/Components/Kbd.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View Kbd::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    const UI::ShapeOutline cap{UI::ShapeKind::roundedRectangle, 4};
    UI::FlexFrame frame;
    frame.minWidth = minimumSide;
    frame.minHeight = minimumSide;
    UI::AccessibilityInfo accessibility;
    accessibility.label = Strings::localized({"a11y.kbd %@", {label}});
    return UI::Text(label)
        .font(theme.monospacedFont(10, TembraWeight::regular))
        .foregroundColor(toColor(palette.inkTertiary))
        .tag("kbdLabel")
        .padding(UI::EdgeInsets::horizontal(sidePadding))
        .frame(frame)
        .background(UI::Fill(toColor(palette.surfaceRaised)).tag("kbdFill"))
        // Stroked inside the shape, so the border adds nothing to the cap's outer size.
        .overlay(UI::ShapeView(cap, std::nullopt, toColor(palette.line), 1, true).tag("kbdBorder"))
        .clipShape(cap)
        .accessibility(accessibility)
        .tag("kbd");
}

}  // namespace TembraDesignSystem
