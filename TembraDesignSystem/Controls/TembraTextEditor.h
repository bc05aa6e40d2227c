#pragma once

// The multi-line plain-text input of forms: a scrolling text area in the text fields' frame and
// focus ring, with a faint placeholder behind it while the text is empty. It gives up the focus
// when the user clicks elsewhere in the window.

#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TembraTextEditor final : UI::CompositeView {
    TembraTextEditor(UI::Binding<std::string> text, double minHeight,
                     std::optional<LocalizedKey> placeholder = std::nullopt)
        : text(std::move(text)), minHeight(minHeight), placeholder(std::move(placeholder)) {}

    UI::Binding<std::string> text;
    double minHeight;  // points, of the text area inside the frame's padding
    std::optional<LocalizedKey> placeholder;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
