#pragma once

// The controller behind one selectable text view: owns the text stack, remembers the inputs it
// applied last and, at every update, redoes only what changed: the text (with the table of block
// starts), the attributes, the selectability. It reports the selection to the view's callback.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Platform/UI/Geometry.h"
#include "TembraDesignSystem/SelectableText/SelectableTextInputs.h"
#include "TembraDesignSystem/SelectableText/SelectableTextPositions.h"
#include "TembraDesignSystem/SelectableText/SelectableTextStack.h"

namespace TembraDesignSystem {

enum class SelectableScrollPlacement {
    centred,  // the block's first line in the middle of the visible height
    start,    // the block's first line at the top of the visible area
};

class SelectableTextCoordinator : public std::enable_shared_from_this<SelectableTextCoordinator> {
  public:
    using SelectionCallback = std::function<void(const std::optional<SelectableTextSelection>&)>;
    using BlockStarts = std::unordered_map<int, SelectableBlockID>;  // by UTF-16 start offset

    // A scroll to a block still being followed while the text lays out.
    struct PendingScroll {
        int offset = 0;  // UTF-16 offset of the block's start
        SelectableScrollPlacement placement = SelectableScrollPlacement::start;
        double aimedOrigin = 0;               // points, the scroll offset last written
        std::optional<double> lastFrameMinY;  // points, top of the block at the previous check
        int writesRemaining = 8;
        friend bool operator==(const PendingScroll&, const PendingScroll&) = default;
    };

    SelectableTextCoordinator() = default;
    ~SelectableTextCoordinator();
    SelectableTextCoordinator(const SelectableTextCoordinator&) = delete;
    SelectableTextCoordinator& operator=(const SelectableTextCoordinator&) = delete;

    // Takes the stack over and applies to it what was applied last; the coordinator must be held
    // by a shared pointer.
    void install(SelectableTextStack stack);
    // The callback is replaced always, even when the rest is skipped as unchanged.
    void apply(const SelectableTextInputs& inputs, SelectionCallback onSelectionChange);
    // Releases the stack; later applies do nothing. Runs by itself when the root widget goes.
    void teardown();

    // The laid-out size of a content-sized text at a width in points (the body's own width when
    // none, not finite or not above 0); none for a scrolling text or without any width.
    std::optional<UI::Size> measureContent(std::optional<double> width);

    // Replaces the whole text and rebuilds the block starts.
    void replaceText(const SelectableDocument& document);
    static BlockStarts makeBlockStarts(const SelectableTextPositions& positions,
                                       const std::vector<SelectableDocument::Block>& blocks);
    // Block styles, then everything `applyDecorations` lays.
    void applyAttributes(const SelectableTextInputs& inputs);
    // Dimmed ranges, marks, the emphasised ranges and the selection colour.
    void applyDecorations(const SelectableTextInputs& inputs);
    void reportSelection();
    // Union of the selection's line segments, in the root widget's coordinates.
    SelectableTextRect selectionRect(int location, int length) const;

    const std::optional<SelectableTextStack>& stack() const { return stack_; }
    const std::optional<SelectableTextInputs>& appliedInputs() const { return appliedInputs_; }
    const BlockStarts& blockStarts() const { return blockStarts_; }
    const SelectableTextPositions& positions() const { return positions_; }
    // The usable emphasised ranges of the last attribute pass, in input order.
    const std::vector<SelectableUTF16Range>& appliedEmphasizedRanges() const {
        return appliedEmphasizedRanges_;
    }
    const std::optional<SelectableTextSelection>& lastReportedSelection() const {
        return lastReportedSelection_;
    }
    // Set by the scroll to a block; a new text drops it.
    std::optional<PendingScroll> pendingScroll;

  private:
    void forgetAppliedState();
    // A range of the inputs as a range of the shown text, when it fits that text.
    std::optional<SelectableUTF16Range> usableRange(const SelectableRange& range) const;

    std::optional<SelectableTextStack> stack_;
    std::optional<SelectableTextInputs> appliedInputs_;
    SelectableTextPositions positions_;
    BlockStarts blockStarts_;
    std::vector<SelectableUTF16Range> appliedEmphasizedRanges_;
    SelectionCallback onSelectionChange_;
    std::optional<SelectableTextSelection> lastReportedSelection_;
    // Content sizes by width in points, emptied whenever the block styles are laid again.
    std::unordered_map<double, UI::Size> measuredContentSizes_;
};

}  // namespace TembraDesignSystem
