#pragma once

// A full-height side panel, 440 points wide, at the trailing edge of the area it is placed in. It
// has no open state of its own: the view that embeds it decides when it is shown and what closes
// it. It is the modal region for assistive technology unless a modal card is live above it.

#include <functional>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct Drawer final : UI::CompositeView {
    explicit Drawer(UI::View content) : content(std::move(content)) {}

    UI::View content;

    static constexpr double width = 440;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
