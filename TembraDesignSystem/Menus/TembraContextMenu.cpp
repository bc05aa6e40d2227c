#include "TembraDesignSystem/Menus/TembraContextMenu.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Menus/ListContextCatcher.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Select/SelectPanelChrome.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

ContextMenuItem::ContextMenuItem(LocalizedKey key, std::optional<IconName> icon, Role role,
                                 bool isChecked, int group, std::function<void()> action)
    : id(TembraCore::UUID::random()),
      label(SelectLabel::catalog(std::move(key))),
      icon(icon),
      role(role),
      isChecked(isChecked),
      group(group),
      action(std::move(action)) {}

ContextMenuItem::ContextMenuItem(std::string verbatim, std::optional<IconName> icon, Role role,
                                 bool isChecked, int group, std::function<void()> action)
    : id(TembraCore::UUID::random()),
      label(SelectLabel::verbatim(std::move(verbatim))),
      icon(icon),
      role(role),
      isChecked(isChecked),
      group(group),
      action(std::move(action)) {}

std::vector<ContextMenuItem> contextMenuItems(
    std::initializer_list<std::vector<ContextMenuItem>> parts) {
    std::vector<ContextMenuItem> items;
    for (const auto& part : parts) {
        items.insert(items.end(), part.begin(), part.end());
    }
    return items;
}

bool contextMenuDividerBefore(const std::vector<ContextMenuItem>& items, std::size_t index) {
    if (index == 0 || index >= items.size()) {
        return false;
    }
    const auto& item = items[index];
    const auto& previous = items[index - 1];
    const bool destructiveRunStarts = item.role == ContextMenuItem::Role::destructive &&
                                      previous.role != ContextMenuItem::Role::destructive;
    return destructiveRunStarts || item.group != previous.group;
}

TembraContextMenuPanel::TembraContextMenuPanel(UI::Binding<bool> isPresented,
                                               std::vector<ContextMenuItem> items)
    : items(std::move(items)), dismiss([isPresented] { dismissWithoutAnimation(isPresented); }) {}

namespace context_menu_detail {

UI::View itemRow(const Theme& theme, const ContextMenuItem& item,
                 const std::function<void()>& dismiss) {
    const bool destructive = item.role == ContextMenuItem::Role::destructive;
    const UI::Color ink = toColor(destructive ? theme.palette.critical : theme.palette.ink);
    std::vector<UI::View> parts;
    if (item.icon) {
        parts.push_back(UI::View(TembraIcon(*item.icon, 15, 1.5)).foregroundColor(ink));
    }
    parts.push_back(item.label.text()
                        .font(theme.font(13, TembraWeight::medium))
                        .foregroundColor(ink)
                        .tag("contextMenuLabel"));
    UI::View trailing = UI::EmptyView();
    if (item.isChecked) {
        trailing = UI::View(TembraIcon(IconName::check, 14, 1.5))
                       .foregroundColor(toColor(theme.palette.inkTertiary))
                       .accessibility({std::nullopt, true})
                       .tag("contextMenuCheck");
    }
    // The menu is gone before the entry's action runs, so an action that opens a modal finds the
    // menu's flag already cleared.
    auto choose = [dismiss, action = item.action] {
        if (dismiss) {
            dismiss();
        }
        if (action) {
            action();
        }
    };
    return SelectPanelRow(false, false, choose,
                          UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts)), trailing,
                          item.isChecked);
}

}  // namespace context_menu_detail

UI::View TembraContextMenuPanel::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> children;
    if (header) {
        children.push_back(*header);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (contextMenuDividerBefore(items, i)) {
            children.push_back(SelectPanelDivider());
        }
        children.push_back(context_menu_detail::itemRow(theme, items[i], dismiss));
    }
    auto column =
        UI::VStack(UI::HorizontalAlignment::leading, 4, std::move(children)).padding(inset);
    // No maximum height: a menu is drawn whole and never scrolls, whatever cap the host sets.
    return UI::View(SelectPanelChrome(column, minWidth, 0, SelectPanelWidth::fitsContent,
                                      std::nullopt, true))
        .tag("contextMenuPanel");
}

UI::View tembraContextMenu(UI::View view, UI::Binding<bool> isPresented,
                           std::vector<ContextMenuItem> items) {
    return anchoredPanel(
        std::move(view), isPresented, TembraAnchoredPanelLayout::Edge::bottom, 4, std::nullopt,
        [isPresented, items] { return UI::View(TembraContextMenuPanel(isPresented, items)); });
}

UI::View RightClickCatcher::body(UI::Context&) const {
    return UI::Fill(UI::Color::clear()).onSecondaryClick(onRightClick).tag("rightClickCatcher");
}

namespace context_menu_detail {

struct FreeContextPanelModifier final : UI::CompositeView {
    FreeContextPanelModifier(UI::View content, ContextPanelBuilder panel)
        : content(std::move(content)), panel(std::move(panel)) {}
    UI::View content;
    ContextPanelBuilder panel;

    UI::View body(UI::Context& context) const override {
        auto presented = context.state<bool>("presented", false);
        // Kept after closing: the next secondary click overwrites it.
        auto clickPoint = context.state<std::optional<UI::Point>>("clickPoint", std::nullopt);
        auto catcher = RightClickCatcher([presented, clickPoint](UI::Point point) {
            clickPoint.set(point);
            UI::withTransaction({true, std::nullopt}, [&] { presented.set(true); });
        });
        auto builder = panel;
        // Behind the view, so a view with a menu of its own inside it catches its clicks first.
        return anchoredPanel(
            content.background(catcher), presented, TembraAnchoredPanelLayout::Edge::bottom, 4,
            clickPoint.get(), [builder, presented] {
                return builder([presented] { dismissWithoutAnimation(presented); });
            });
    }
};

struct TembraContextPanelModifier final : UI::CompositeView {
    TembraContextPanelModifier(UI::View content, ContextPanelBuilder panel)
        : content(std::move(content)), panel(std::move(panel)) {}
    UI::View content;
    ContextPanelBuilder panel;

    UI::View body(UI::Context& context) const override {
        if (context.environment<ListHoverKey>()) {
            return registerListContextMenu(content, panel);
        }
        return FreeContextPanelModifier(content, panel);
    }
};

}  // namespace context_menu_detail

UI::View tembraContextPanel(UI::View view, ContextPanelBuilder panel) {
    return context_menu_detail::TembraContextPanelModifier(std::move(view), std::move(panel));
}

}  // namespace TembraDesignSystem
