#pragma once

// One secondary-click catcher per list: rows register their bounds and panel builder, the catcher
// hit-tests each click against them and shows the winning row's panel at the click point. Only one
// context panel per list is alive at a time; clicks between rows do nothing.

#include <memory>
#include <optional>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Menus/TembraContextMenu.h"

namespace TembraDesignSystem {

struct ListContextMenuRegistration {
    UI::Rect anchor;   // the row's bounds in the view tree's space
    UI::Point origin;  // the catching list's top-left corner there; set by the catcher
    ContextPanelBuilder panel;
    friend bool operator==(const ListContextMenuRegistration& a,
                           const ListContextMenuRegistration& b) {
        return a.anchor == b.anchor && a.origin == b.origin;
    }
};

struct ListContextMenuKey {
    using Value = std::vector<ListContextMenuRegistration>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        value.insert(value.end(), next.begin(), next.end());
    }
};

struct ListContextMenuTarget {
    UI::Rect rect;  // in the list content's space (points, origin top-left)
    ContextPanelBuilder panel;
};

// The resolved rows of one catcher. Not observed: rewriting it never re-evaluates a view.
class ListContextMenuRegistry {
  public:
    // The smallest target containing `point`; of equal areas the first registered.
    std::optional<ListContextMenuTarget> target(UI::Point point) const;
    std::vector<ListContextMenuTarget> targets;
};

// Registers `row` (its bounds and panel) with the enclosing list's catcher.
UI::View registerListContextMenu(UI::View row, ContextPanelBuilder panel);
// Catches secondary clicks over `content` for the rows registered inside it; rows of an inner list
// stay with the inner list's catcher.
UI::View listContextCatcher(UI::View content);

}  // namespace TembraDesignSystem
