#pragma once

// A delete button at a row's trailing edge that shows only while the row is hovered, and a
// secondary-click menu with edit (when given) and delete. It never confirms and never deletes by
// itself: the caller's actions run at once.

#include <functional>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Menus/TembraContextMenu.h"

namespace TembraDesignSystem {

// The menu's items, made afresh on every call: edit (only with `onEdit`), then delete.
std::vector<ContextMenuItem> rowMenuItems(std::function<void()> onDelete,
                                          std::function<void()> onEdit);

// The fixed 20 × 20 place of the button; reads the row's box from `rowHover`. Takes no space
// without `onDelete`.
struct RowDeleteSlot final : UI::CompositeView {
    static constexpr double side = 20;  // points
    explicit RowDeleteSlot(std::function<void()> onDelete) : onDelete(std::move(onDelete)) {}
    std::function<void()> onDelete;
    UI::View body(UI::Context& context) const override;
};

// Without `onDelete` the row comes back unchanged (no slot, no menu), even with `onEdit`.
UI::View rowDeleteAffordance(UI::View row, std::function<void()> onDelete,
                             std::function<void()> onEdit, double trailingInset);
// The menu alone: no button, no hover tracking.
UI::View rowDeleteMenu(UI::View row, std::function<void()> onDelete, std::function<void()> onEdit);

}  // namespace TembraDesignSystem
