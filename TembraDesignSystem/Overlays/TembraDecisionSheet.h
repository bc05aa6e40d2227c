#pragma once

// Sheets that must be answered rather than pushed away. There is no drag-to-dismiss indicator on
// this platform, so a decision sheet only tells its content through `TembraSheetHasNoDragKey`; a
// conditional one becomes a decision sheet exactly while a view inside reports unsaved work.

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

// Whether a view below holds unsaved work: true from any reporter wins.
struct TembraUnsavedWorkKey {
    using Value = bool;
    static Value defaultValue() { return false; }
    static void reduce(Value& value, Value next) { value = value || next; }
};

UI::View tembraDecisionSheet(UI::View content, bool active = true);
UI::View tembraHoldsUnsavedWork(UI::View content, bool holds);

struct TembraConditionalDecisionSheet final : UI::CompositeView {
    explicit TembraConditionalDecisionSheet(UI::View content) : content(std::move(content)) {}
    UI::View content;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
