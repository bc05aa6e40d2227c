#pragma once

// A small text action drawn as a hyperlink among other text. It runs its closure; it opens no
// address by itself.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TembraInlineLink final : UI::CompositeView {
    TembraInlineLink(LocalizedKey title, std::function<void()> action)
        : title(std::move(title)), action(std::move(action)) {}

    LocalizedKey title;
    std::function<void()> action;  // on the main actor, once per click

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
