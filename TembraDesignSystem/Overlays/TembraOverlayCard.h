#pragma once

// The raised card of overlays that float over content: the raised surface, rounded, bordered
// inside its outline and lifted by an elevation.

#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

UI::View tembraOverlayCard(UI::View content, double radius,
                           const std::vector<Elevation::Layer>& elevation);

// A popover's card: the content padded, exactly `width` wide (narrower content at the leading
// edge), on an overlay card of radius 12 with the overlay elevation.
UI::View tembraPopoverCard(UI::View content, double width, double padding);

// The card of the shell's menus (account, mode, calendar provider): rows padded 4, exactly
// `width` wide, on an overlay card of radius 12 with the overlay elevation.
UI::View shellMenuPanel(UI::View content, double width);

// A section label of a shell menu: small upper-case tertiary text on one line, cut in the middle.
struct ShellMenuLabel final : UI::CompositeView {
    explicit ShellMenuLabel(std::string title) : title(std::move(title)) {}
    std::string title;  // shown as given, upper-cased
    UI::View body(UI::Context& context) const override;
};

// A hairline between sections of a shell menu, skipped by assistive technology.
struct ShellMenuSeparator final : UI::CompositeView {
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
