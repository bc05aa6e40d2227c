#include "TembraDesignSystem/Rows/RowDeleteAffordance.h"

#include <memory>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace row_delete_affordance_detail {

struct RowDeleteButton final : UI::CompositeView {
    explicit RowDeleteButton(std::function<void()> onDelete) : onDelete(std::move(onDelete)) {}
    std::function<void()> onDelete;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        auto iconHovering = context.state<bool>("iconHovering", false);
        const TokenColor ink =
            iconHovering.get() ? theme.palette.critical : theme.palette.inkSecondary;
        auto label = UI::View(TembraIcon(IconName::trash, 13, 1.7))
                         .foregroundColor(toColor(ink))
                         .tag("rowDeleteIcon")
                         .frame(RowDeleteSlot::side, RowDeleteSlot::side)
                         .contentShape({});
        return UI::View(PlainButton(std::move(label), onDelete,
                                    Strings::localized(LocalizedKey{"actionItems.row.delete", {}})))
            .onHover([iconHovering](bool inside) { iconHovering.set(inside); })
            .tag("rowDeleteButton");
    }
};

// The only reader of the row's hover flag, so a hover change re-evaluates just the button.
struct RowDeleteReveal final : UI::CompositeView {
    RowDeleteReveal(std::function<void()> onDelete, std::shared_ptr<RowHoverState> rowHover)
        : onDelete(std::move(onDelete)), rowHover(std::move(rowHover)) {}
    std::function<void()> onDelete;
    std::shared_ptr<RowHoverState> rowHover;

    UI::View body(UI::Context&) const override {
        const bool hovering = rowHover != nullptr && rowHover->isHovering();
        return UI::View(RowDeleteButton(onDelete))
            .opacity(hovering ? 1 : 0)
            .allowsHitTesting(hovering);
    }
};

ContextPanelBuilder menuPanel(std::function<void()> onDelete, std::function<void()> onEdit) {
    return [onDelete = std::move(onDelete),
            onEdit = std::move(onEdit)](std::function<void()> dismiss) {
        TembraContextMenuPanel panel(std::move(dismiss), rowMenuItems(onDelete, onEdit));
        panel.minWidth = 180;
        panel.inset = 8;
        return UI::View(std::move(panel));
    };
}

struct RowDeleteAffordanceView final : UI::CompositeView {
    UI::View content;
    std::function<void()> onDelete;
    std::function<void()> onEdit;
    double trailingInset;  // points after the slot

    RowDeleteAffordanceView(UI::View content, std::function<void()> onDelete,
                            std::function<void()> onEdit, double trailingInset)
        : content(std::move(content)),
          onDelete(std::move(onDelete)),
          onEdit(std::move(onEdit)),
          trailingInset(trailingInset) {}

    UI::View body(UI::Context& context) const override {
        const ListRowHover hover(context);
        auto slot = UI::View(RowDeleteSlot(onDelete))
                        .environment<RowHoverKey>(hover.wrappedValue())
                        .padding(UI::EdgeInsets{0, 0, 0, trailingInset});
        auto stack = UI::HStack(UI::VerticalAlignment::center, 0, {content, std::move(slot)});
        return tembraContextPanel(hover.tracking(std::move(stack)), menuPanel(onDelete, onEdit));
    }
};

}  // namespace row_delete_affordance_detail

std::vector<ContextMenuItem> rowMenuItems(std::function<void()> onDelete,
                                          std::function<void()> onEdit) {
    std::vector<ContextMenuItem> items;
    if (onEdit) {
        items.emplace_back(LocalizedKey{"actionItems.row.edit", {}}, IconName::pencil,
                           ContextMenuItem::Role::standard, false, 0, std::move(onEdit));
    }
    items.emplace_back(LocalizedKey{"actionItems.row.delete", {}}, IconName::trash,
                       ContextMenuItem::Role::destructive, false, 0, std::move(onDelete));
    return items;
}

UI::View RowDeleteSlot::body(UI::Context& context) const {
    if (!onDelete) {
        return UI::EmptyView();
    }
    return UI::Fill({0, 0, 0, 0})
        .frame(side, side)
        .overlay(UI::View(row_delete_affordance_detail::RowDeleteReveal(
            onDelete, context.environment<RowHoverKey>())))
        .tag("rowDeleteSlot");
}

UI::View rowDeleteAffordance(UI::View row, std::function<void()> onDelete,
                             std::function<void()> onEdit, double trailingInset) {
    if (!onDelete) {
        return row;
    }
    return row_delete_affordance_detail::RowDeleteAffordanceView(
        std::move(row), std::move(onDelete), std::move(onEdit), trailingInset);
}

UI::View rowDeleteMenu(UI::View row, std::function<void()> onDelete, std::function<void()> onEdit) {
    if (!onDelete) {
        return row;
    }
    return tembraContextPanel(std::move(row), row_delete_affordance_detail::menuPanel(
                                                  std::move(onDelete), std::move(onEdit)));
}

}  // namespace TembraDesignSystem
