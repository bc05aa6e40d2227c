#pragma once

// A course code as a small upper-case eyebrow in the course's colour, above a lecture's title.

#include <string>

#include "Platform/UI/View.h"
#include "TembraCore/Calendar/EventHue.h"

namespace TembraDesignSystem {

struct CodeEyebrow final : UI::CompositeView {
    CodeEyebrow(std::string text, TembraCore::EventHue hue) : text(std::move(text)), hue(hue) {}

    std::string text;  // shown upper-cased, never looked up
    TembraCore::EventHue hue;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
