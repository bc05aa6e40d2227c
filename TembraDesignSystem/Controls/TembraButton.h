#pragma once

// The push button of the design system: a title with an optional leading icon in five roles and
// three sizes, drawn by its own style (fill, border and ink by role, hover and press).

#include <functional>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

struct TembraButton final : UI::CompositeView {
    enum class Role { primary, secondary, ghost, danger, dangerSolid };
    enum class Size { sm, md, lg };

    TembraButton(DisplayText title, Role role, Size size, std::optional<IconName> icon,
                 bool isBlock, bool isOn, std::function<void()> action)
        : title(std::move(title)),
          role(role),
          size(size),
          icon(icon),
          isBlock(isBlock),
          action(std::move(action)),
          isOn(isOn) {}
    TembraButton(LocalizedKey title, Role role, Size size, std::optional<IconName> icon,
                 bool isBlock, bool isOn, std::function<void()> action)
        : TembraButton(DisplayText::catalog(std::move(title)), role, size, icon, isBlock, isOn,
                       std::move(action)) {}

    DisplayText title;
    Role role;
    Size size;
    std::optional<IconName> icon;
    bool isBlock;
    std::function<void()> action;
    bool isOn;

    UI::View body(UI::Context& context) const override;
};

// Colours of one state of a role.
struct TembraButtonColors {
    TokenColor foreground;
    TokenColor fill;
    std::optional<TokenColor> border;
    friend bool operator==(const TembraButtonColors&, const TembraButtonColors&) = default;
};
TembraButtonColors tembraButtonColors(const struct Palette& palette, TembraButton::Role role,
                                      bool isOn, bool enabled, bool hovering, bool pressed);

// Paints any button label in a role's colours: the label, the action and the role's look, with
// hover and press tracked per instance.
struct TembraButtonStyle final : UI::CompositeView {
    TembraButtonStyle(UI::View label, TembraButton::Role role, TembraButton::Size size, bool isOn,
                      std::function<void()> action)
        : label(std::move(label)), role(role), size(size), isOn(isOn), action(std::move(action)) {}

    UI::View label;
    TembraButton::Role role;
    TembraButton::Size size;
    bool isOn;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override;
};

struct TembraButtonLabel final : UI::CompositeView {
    TembraButtonLabel(DisplayText title, std::optional<IconName> icon, TembraButton::Size size,
                      bool isBlock, std::optional<TokenColor> iconTint = std::nullopt)
        : title(std::move(title)), icon(icon), size(size), isBlock(isBlock), iconTint(iconTint) {}

    DisplayText title;
    std::optional<IconName> icon;
    TembraButton::Size size;
    bool isBlock;
    std::optional<TokenColor> iconTint;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
