#pragma once

// The quiet text button: a title drawn like a link, an optional icon before or after it, a soft
// wash under the pointer that reaches beyond the button without taking layout space.

#include <functional>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct LinkButton final : UI::CompositeView {
    enum class IconPlacement { leading, trailing };

    LinkButton(DisplayText title, std::optional<IconName> icon, IconPlacement iconPlacement,
               bool accented, double textSize, std::function<void()> action)
        : title(std::move(title)),
          icon(icon),
          iconPlacement(iconPlacement),
          accented(accented),
          textSize(textSize),
          action(std::move(action)) {}
    LinkButton(LocalizedKey title, std::optional<IconName> icon, IconPlacement iconPlacement,
               bool accented, double textSize, std::function<void()> action)
        : LinkButton(DisplayText::catalog(std::move(title)), icon, iconPlacement, accented,
                     textSize, std::move(action)) {}

    DisplayText title;
    std::optional<IconName> icon;
    IconPlacement iconPlacement;
    bool accented;
    double textSize;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
