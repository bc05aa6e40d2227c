#pragma once

// The design system's own context menus, drawn as anchored panels holding a column of menu rows:
// under a control while the caller's flag is set, or at the pointer on a secondary click. Rows
// inside a list register with the list's catcher instead of catching clicks themselves.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Select/SelectOption.h"

namespace TembraDesignSystem {

struct ContextMenuItem {
    enum class Role { standard, destructive };

    // A string-table key as the label.
    ContextMenuItem(LocalizedKey key, std::optional<IconName> icon = std::nullopt,
                    Role role = Role::standard, bool isChecked = false, int group = 0,
                    std::function<void()> action = {});
    // A text shown as written.
    ContextMenuItem(std::string verbatim, std::optional<IconName> icon = std::nullopt,
                    Role role = Role::standard, bool isChecked = false, int group = 0,
                    std::function<void()> action = {});

    TembraCore::UUID id;  // fresh for every item made, even from equal arguments
    SelectLabel label;
    std::optional<IconName> icon;
    Role role;
    bool isChecked;
    int group;  // equal neighbouring groups form one section
    std::function<void()> action;
};

// Joins the lists of a menu's parts in the order written (a part may be a conditional list).
std::vector<ContextMenuItem> contextMenuItems(
    std::initializer_list<std::vector<ContextMenuItem>> parts);

// Whether a divider stands before the item at `index`: a change of group, or the start of a run of
// destructive items; never before the first.
bool contextMenuDividerBefore(const std::vector<ContextMenuItem>& items, std::size_t index);

using ContextPanelBuilder = std::function<UI::View(std::function<void()> dismiss)>;

struct TembraContextMenuPanel final : UI::CompositeView {
    TembraContextMenuPanel(std::function<void()> dismiss, std::vector<ContextMenuItem> items)
        : items(std::move(items)), dismiss(std::move(dismiss)) {}
    // Dismissing clears `isPresented` without animation.
    TembraContextMenuPanel(UI::Binding<bool> isPresented, std::vector<ContextMenuItem> items);

    std::vector<ContextMenuItem> items;
    std::function<void()> dismiss;
    double minWidth = 180;  // points
    double inset = 8;       // points between the panel's edge and its rows
    std::optional<UI::View> header;

    UI::View body(UI::Context& context) const override;
};

// Shows the menu under `view` while `isPresented`.
UI::View tembraContextMenu(UI::View view, UI::Binding<bool> isPresented,
                           std::vector<ContextMenuItem> items);

// The secondary-click menu of `view`: at the click point on its own, or through the enclosing
// list's catcher when the view is a row of a list host.
UI::View tembraContextPanel(UI::View view, ContextPanelBuilder panel);

// Takes secondary clicks only (the point in its own space, y downwards); primary clicks, hover and
// scrolling reach the views under it. Fills what it is offered.
struct RightClickCatcher final : UI::CompositeView {
    explicit RightClickCatcher(std::function<void(UI::Point)> onRightClick)
        : onRightClick(std::move(onRightClick)) {}
    std::function<void(UI::Point)> onRightClick;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
