#pragma once

// The read-only selectable rich text of the presentation layer: shows a `SelectableDocument` with
// marks and dimmed ranges in a hosted Qt viewer, either scrolling on its own or as tall as its
// text. One coordinator and one text stack per view identity.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"
#include "TembraDesignSystem/SelectableText/SelectableTextInputs.h"
#include "TembraDesignSystem/SelectableText/SelectableTextStack.h"

namespace TembraDesignSystem {

struct SelectableTextView : UI::CompositeView {
    SelectableDocument document;
    SelectableTextSizing sizing = SelectableTextSizing::viewportScrolling;
    bool isSelectable = true;
    std::vector<SelectableRange> marks;
    std::vector<SelectableRange> emphasizedMarks;
    std::vector<SelectableRange> dimmedRanges;
    std::optional<SelectableTextViewport> viewport;
    SelectableTextMenuPolicy menuPolicy = SelectableTextMenuPolicy::native;
    SelectableTextCoordinator::SelectionCallback onSelectionChange;
    // Scroll commands from the screen; the view installs its scroller on the bus.
    std::shared_ptr<SelectableTextCommandBus> commands;
    std::optional<SelectableTextLeading> leading;
    // Told the block at the top of the visible area whenever that block changes.
    std::function<void(const SelectableBlockID&)> onVisibleTopBlock;

    // The inputs under a theme and the environment's text size; the writing direction is the
    // application's.
    SelectableTextInputs makeInputs(const Theme& theme, DynamicTypeSize dynamicTypeSize) const;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
