#pragma once

// A small tinted status tag: a leading glyph (a dot or an icon, by kind) and a short text.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct StatusPill final : UI::CompositeView {
    enum class Kind { done, live, warn, info, soon };

    StatusPill(LocalizedKey key, Kind kind)
        : text(DisplayText::catalog(std::move(key))), kind(kind) {}
    StatusPill(DisplayText text, Kind kind) : text(std::move(text)), kind(kind) {}

    DisplayText text;
    Kind kind;

    static TokenColor foreground(Kind kind, const Palette& palette);
    static TokenColor background(Kind kind, const Palette& palette);
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
