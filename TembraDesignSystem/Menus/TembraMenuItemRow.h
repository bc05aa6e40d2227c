#pragma once

// One clickable entry of a menu-like list: a full-width plain button row with its own hover wash,
// selected state and a trailing view, tuned by the surface it lives on, its height rule and its
// role.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

enum class TembraMenuItemRegister { popover, shell };
enum class TembraMenuItemDensity { single, described };
enum class TembraMenuItemRole { standard, destructive };

// The row's text colour: disabled rows are ghosted whatever their role.
TokenColor menuItemInk(const Palette& palette, TembraMenuItemRole role, bool isEnabled);
// The row's wash: selection wins (even disabled); a disabled row never shows hover.
TokenColor menuItemWash(const Palette& palette, TembraMenuItemRole role, bool selected,
                        bool hovering, bool isEnabled);

struct TembraMenuItemRow final : UI::CompositeView {
    TembraMenuItemRow(TembraMenuItemRegister menuRegister, TembraMenuItemDensity density,
                      TembraMenuItemRole role, bool selected, std::function<void()> action,
                      UI::View content, UI::View trailing = UI::EmptyView())
        : menuRegister(menuRegister),
          density(density),
          role(role),
          selected(selected),
          action(std::move(action)),
          content(std::move(content)),
          trailing(std::move(trailing)) {}

    TembraMenuItemRegister menuRegister;  // `register` is a keyword here
    TembraMenuItemDensity density;
    TembraMenuItemRole role;
    bool selected;
    std::function<void()> action;
    UI::View content;
    UI::View trailing;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
