#pragma once

// A keyboard shortcut drawn as a small keycap. The key text is shown as given, never localized;
// only what a screen reader says goes through the strings table.

#include <string>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct Kbd final : UI::CompositeView {
    explicit Kbd(std::string label) : label(std::move(label)) {}

    std::string label;  // e.g. "Ctrl K"

    // The cap is at least this wide and high; wider text widens it by the side padding.
    static constexpr double minimumSide = 18;
    static constexpr double sidePadding = 5;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
