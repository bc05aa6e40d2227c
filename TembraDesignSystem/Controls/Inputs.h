#pragma once

// The boxed-input frame every text input wears (font, insets, fill, state border, focus ring), and
// the single-line text field built on it, which hosts a Qt line edit.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

enum class InputSize { md, lg };
enum class TembraTextCapitalization { automatic, never, characters };
enum class TembraSecureContentType { password, newPassword };

struct InputChromeMetrics {
    double textSize;
    double leadingInset;
    double trailingInset;
    double minimumHeight;
    double cornerRadius;
};
InputChromeMetrics inputChromeMetrics(InputSize size);

struct InputChrome final : UI::CompositeView {
    InputChrome(UI::View content, bool isFocused, bool singleLine, bool isError = false,
                InputSize size = InputSize::md)
        : content(std::move(content)),
          isFocused(isFocused),
          singleLine(singleLine),
          isError(isError),
          size(size) {}

    UI::View content;
    bool isFocused;
    bool singleLine;
    bool isError;
    InputSize size;

    UI::View body(UI::Context& context) const override;
};

struct TembraTextField final : UI::CompositeView {
    TembraTextField(LocalizedKey placeholder, UI::Binding<std::string> text,
                    std::optional<IconName> icon = std::nullopt,
                    std::optional<UI::Binding<bool>> externalFocus = std::nullopt,
                    bool disablesAutocorrection = false,
                    TembraTextCapitalization capitalization = TembraTextCapitalization::automatic,
                    InputSize size = InputSize::md)
        : placeholder(std::move(placeholder)),
          text(std::move(text)),
          icon(icon),
          externalFocus(std::move(externalFocus)),
          disablesAutocorrection(disablesAutocorrection),
          capitalization(capitalization),
          size(size) {}

    LocalizedKey placeholder;
    UI::Binding<std::string> text;
    std::optional<IconName> icon;
    std::optional<UI::Binding<bool>> externalFocus;
    bool disablesAutocorrection;
    TembraTextCapitalization capitalization;  // no capitalization behaviour on this platform
    InputSize size;

    bool showsClearButton() const { return icon == IconName::search && !text.get().empty(); }
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
