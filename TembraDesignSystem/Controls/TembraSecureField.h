#pragma once

// The single-line password entry: a masked field with an optional leading icon and an optional
// reveal button that swaps in a readable twin without losing the keyboard focus or the text.

#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TembraSecureField final : UI::CompositeView {
    // Which inner field holds the focus.
    enum class FieldIdentity { masked, plain };

    TembraSecureField(DisplayText placeholder, UI::Binding<std::string> text,
                      std::optional<IconName> icon = std::nullopt,
                      bool disablesAutocorrection = false,
                      TembraTextCapitalization capitalization = TembraTextCapitalization::automatic,
                      std::optional<TembraSecureContentType> contentType = std::nullopt,
                      bool showsReveal = true)
        : placeholder(std::move(placeholder)),
          text(std::move(text)),
          icon(icon),
          disablesAutocorrection(disablesAutocorrection),
          capitalization(capitalization),
          contentType(contentType),
          showsReveal(showsReveal) {}
    TembraSecureField(LocalizedKey placeholder, UI::Binding<std::string> text,
                      std::optional<IconName> icon = std::nullopt,
                      bool disablesAutocorrection = false,
                      TembraTextCapitalization capitalization = TembraTextCapitalization::automatic,
                      std::optional<TembraSecureContentType> contentType = std::nullopt,
                      bool showsReveal = true)
        : TembraSecureField(DisplayText::catalog(std::move(placeholder)), std::move(text), icon,
                            disablesAutocorrection, capitalization, contentType, showsReveal) {}

    DisplayText placeholder;
    UI::Binding<std::string> text;
    std::optional<IconName> icon;
    bool disablesAutocorrection;              // line edits here do no autocorrection anyway
    TembraTextCapitalization capitalization;  // no capitalization behaviour on this platform
    std::optional<TembraSecureContentType> contentType;  // no password autofill on this platform
    bool showsReveal;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
