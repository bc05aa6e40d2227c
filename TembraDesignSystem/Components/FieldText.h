#pragma once

// The texts a form puts around an input: the label above it (optionally marked optional), a hint
// under it, and an error under it when the value is wrong. The form places them.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct FieldLabel final : UI::CompositeView {
    FieldLabel(LocalizedKey text, bool optional) : text(std::move(text)), optional(optional) {}

    LocalizedKey text;
    bool optional;  // adds a lighter suffix saying so

    UI::View body(UI::Context& context) const override;
};

struct FieldHint final : UI::CompositeView {
    explicit FieldHint(LocalizedKey text) : text(std::move(text)) {}

    LocalizedKey text;

    UI::View body(UI::Context& context) const override;
};

struct FieldError final : UI::CompositeView {
    explicit FieldError(LocalizedKey text) : text(std::move(text)) {}

    LocalizedKey text;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
