#pragma once

// The simplest way to show a selectable document: marks, selection, and a scroll to a block each
// time the scroll target changes to a block (not when it is first shown). Screens that need a
// leading column, dimmed or emphasised ranges or reports build `SelectableTextView` directly.

#include <optional>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/SelectableText/SelectableTextView.h"

namespace TembraDesignSystem {

struct SelectableReading final : UI::CompositeView {
    enum class Sizing { viewportScrolling, contentSized };

    SelectableReading(SelectableDocument document, Sizing sizing, bool isSelectable,
                      std::vector<SelectableRange> marks,
                      std::optional<SelectableBlockID> scrollTarget)
        : document(std::move(document)),
          sizing(sizing),
          isSelectable(isSelectable),
          marks(std::move(marks)),
          scrollTarget(std::move(scrollTarget)) {}

    SelectableDocument document;
    Sizing sizing;
    bool isSelectable;
    std::vector<SelectableRange> marks;
    std::optional<SelectableBlockID> scrollTarget;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
