#include "TembraDesignSystem/Controls/TembraRadio.h"

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View TembraRadioDot::body(UI::Context& context) const {
    const auto& palette = context.environment<TembraThemeKey>().palette;
    const UI::Color ink = toColor(isOn ? palette.accent : palette.lineStrong);
    // The ring is stroked inside its edge: its line never leaves the side-by-side square.
    std::vector<UI::View> layers{
        UI::ShapeView({UI::ShapeKind::circle, 0, nullptr, 0}, std::nullopt, ink, ringWidth, true)
            .tag("radioRing")
            .frame(side, side)};
    if (isOn) {
        layers.push_back(UI::Circle(toColor(palette.accent)).tag("radioDot").frame(dot, dot));
    }
    return UI::ZStack(UI::Alignment::center(), std::move(layers))
        .accessibility(UI::AccessibilityInfo{std::nullopt, true});
}

UI::View TembraRadio::body(UI::Context&) const {
    return TembraRadioDot(isOn, side, dot);
}

UI::View TembraRadioRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const std::string text = Strings::localized(label);
    auto row =
        UI::HStack(UI::VerticalAlignment::center, 8,
                   {TembraRadioDot(isOn, 18, 9), UI::Text(text)
                                                     .font(theme.font(13, TembraWeight::regular))
                                                     .foregroundColor(toColor(theme.palette.ink))
                                                     .tag("radioLabel")});
    return UI::View(PlainButton(row, action, text, isOn)).tag("radioRow");
}

}  // namespace TembraDesignSystem
