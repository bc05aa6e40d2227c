#include "TembraDesignSystem/Pickers/HuePicker.h"

#include <string>
#include <vector>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace hue_picker_detail {

UI::AccessibilityInfo hidden() {
    UI::AccessibilityInfo info;
    info.hidden = true;
    return info;
}

UI::AccessibilityInfo swatchAccess(std::string label, bool selected) {
    UI::AccessibilityInfo info;
    info.label = std::move(label);
    info.isButton = true;
    info.isSelected = selected;
    return info;
}

UI::View swatch(const Palette& palette, Palette::EventHue hue, bool selected,
                const UI::Binding<Palette::EventHue>& selection) {
    const auto colours = palette.eventColors(hue);
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 8, nullptr, 0};
    std::vector<UI::View> face{UI::ShapeView(shape, toColor(colours.fill)).tag("hueFill")};
    if (selected) {
        face.push_back(UI::View(TembraIcon(IconName::check, 12, 2.5))
                           .foregroundColor(toColor(colours.ink))
                           .accessibility(hidden())
                           .tag("hueCheck"));
    }
    UI::View ring;
    if (selected) {
        // Negative padding grows the ring's frame past the face without taking layout space.
        ring = UI::ShapeView(shape, std::nullopt, toColor(colours.ink), HuePicker::ringWidth, true)
                   .tag("hueRing")
                   .padding(-HuePicker::ringOutset)
                   .allowsHitTesting(false);
    }
    auto drawn =
        UI::ZStack(UI::Alignment(), std::move(face))
            .frame(HuePicker::swatchSide, HuePicker::swatchSide)
            .overlay(
                UI::ShapeView(shape, std::nullopt, toColor(palette.line), 1, true).tag("hueBorder"))
            .overlay(ring)
            .contentShape(shape);
    const std::string label =
        Strings::localized({"calendar.hue." + std::string(rawValue(hue)), {}});
    return drawn.accessibility(swatchAccess(label, selected))
        .onTapGesture([selection, hue] { selection.set(hue); })
        .tag("hueSwatch");
}

}  // namespace hue_picker_detail

UI::View HuePicker::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto chosen = selection.get();
    std::vector<UI::View> swatches;
    for (const auto hue : allEventHues()) {
        swatches.push_back(hue_picker_detail::swatch(theme.palette, hue, hue == chosen, selection));
    }
    return UI::HStack(UI::VerticalAlignment::center, spacing, std::move(swatches)).tag("huePicker");
}

}  // namespace TembraDesignSystem
