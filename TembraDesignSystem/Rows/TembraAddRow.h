#pragma once

// The full-width add row at the end of a list or card: a plus and a title, washed under the
// pointer, running its action on a click anywhere in the row.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TembraAddRow final : UI::CompositeView {
    TembraAddRow(LocalizedKey title, std::function<void()> action)
        : title(std::move(title)), action(std::move(action)) {}
    LocalizedKey title;
    std::function<void()> action;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
