#pragma once

// The large heading at the top of a screen. Its tracking and line spacing stay fixed in points
// while the glyphs follow the font scale; a long title wraps rather than being cut.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct PageTitle final : UI::CompositeView {
    explicit PageTitle(LocalizedKey key) : text(DisplayText::catalog(std::move(key))) {}
    explicit PageTitle(DisplayText text) : text(std::move(text)) {}

    DisplayText text;

    static constexpr double nominalSize = 28;
    static constexpr double tracking = -0.56;   // -0.02 of the nominal size
    static constexpr double lineSpacing = 5.6;  // 0.2 of the nominal size
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
