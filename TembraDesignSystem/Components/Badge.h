#pragma once

// The small status label: an optional icon and a short text on a tinted plate, in one of five
// tones.

#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct Badge final : UI::CompositeView {
    enum class Tone { neutral, ok, warn, danger, info };

    Badge(DisplayText text, std::optional<IconName> icon, Tone tone)
        : text(std::move(text)), icon(icon), tone(tone) {}

    DisplayText text;
    std::optional<IconName> icon;
    Tone tone;

    // The foreground (text and icon) and plate roles of a tone.
    static TokenColor foreground(Tone tone, const Palette& palette);
    static TokenColor plate(Tone tone, const Palette& palette);
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
