#pragma once

// How a screen asks its selectable text to bring a block into view, and what it gives the text
// for a leading accessory column: plain values and one small channel, no Qt.

#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/UI/Geometry.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/SelectableText/SelectableDocument.h"

namespace TembraDesignSystem {

enum class SelectableScrollPlacement {
    centred,  // the block's first line in the middle of the visible height
    start,    // the block's first line at the top of the visible area, below the top inset
};

// The screen holds it and hands it to the text view, which installs the scroller; calling the
// scroller scrolls that view. Setting the scroller redraws nothing.
class SelectableTextCommandBus {
  public:
    std::function<void(const SelectableBlockID&, SelectableScrollPlacement)> scroller;
};

// Where a block's first line lies, in the coordinates of the text body (which the accessory
// column shares).
struct SelectableTextPlacement {
    SelectableBlockID id;
    UI::Rect frame;
    friend bool operator==(const SelectableTextPlacement&,
                           const SelectableTextPlacement&) = default;
};

// A gutter before the text and the column drawn in it from the blocks' placements. The column is
// rebuilt from scratch only when `revision` changes; new placements alone update it in place.
struct SelectableTextLeading {
    using Column = std::function<UI::View(const std::vector<SelectableTextPlacement>&)>;
    double width = 0;  // points
    std::int64_t revision = 0;
    Column column;
};

}  // namespace TembraDesignSystem
