#pragma once

// The row of the eight event hues: a swatch per hue, the chosen one marked with a check and a
// ring just outside its face. The choice lives in the caller's binding; there is no empty choice.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct HuePicker final : UI::CompositeView {
    explicit HuePicker(UI::Binding<Palette::EventHue> selection)
        : selection(std::move(selection)) {}

    UI::Binding<Palette::EventHue> selection;

    static constexpr double swatchSide = 22;   // points
    static constexpr double spacing = 8;       // points
    static constexpr double ringWidth = 1.5;   // points
    static constexpr double ringOutset = 2.5;  // points outside the face

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
