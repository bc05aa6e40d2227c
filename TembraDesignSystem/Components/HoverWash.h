#pragma once

// The rounded wash that fades in behind a view while the pointer is over it, and the hosted mount
// that keeps a hosted view's own size out of the surrounding layout.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

// The palette role a wash is painted in (for example &Palette::surfaceHover).
using PaletteRole = TokenColor Palette::*;

struct HoverWash final : UI::CompositeView {
    HoverWash(UI::View content, double radius, PaletteRole wash)
        : content(std::move(content)), radius(radius), wash(wash) {}

    UI::View content;
    double radius;  // points
    PaletteRole wash;

    UI::View body(UI::Context& context) const override;
};

// The rounded corners decide what counts as over the view: the pointer in a cut-off corner is not.
UI::View hoverWash(UI::View content, double radius, PaletteRole wash);

// A transparent fill taking exactly the offered size, with `content` centred over it and offered
// the same size; the content's own size never changes the result's.
UI::View hostedMount(UI::View content);

}  // namespace TembraDesignSystem
