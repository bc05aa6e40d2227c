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

#include <QPointer>

#include "Platform/UI/Geometry.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCommands.h"
#include "TembraDesignSystem/SelectableText/SelectableTextInputs.h"
#include "TembraDesignSystem/SelectableText/SelectableTextPositions.h"
#include "TembraDesignSystem/SelectableText/SelectableTextStack.h"

namespace Async {
class Clock;
}

namespace UI {
class HostingWidget;
}

namespace TembraDesignSystem {

class SelectableAccessoryModel;
class SelectableMarkRingView;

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

    // Geometry. The text's own coordinates put 0 at the top of the text container; a scroll
    // origin is the text coordinate at the top edge of the visible area, so a scrolling text at
    // its top with a top inset t stands at origin -t.
    void applyViewport(const std::optional<SelectableTextViewport>& viewport);
    // Caps the container at the viewport's `textMaxWidth`; a change of more than half a point
    // lays the text out again.
    void syncContainerWidth();
    // Walks the document's layout in chunks of `settleChunk` UTF-16 units, one per event-loop
    // turn; a newer settle (or a cancel) stops the chain at its next step.
    void beginGeometrySettle();
    void cancelGeometrySettle();
    static constexpr int settleChunk = 8192;
    int settleGeneration() const { return settleGeneration_; }
    bool isSettling() const { return settling_; }

    // Scrolling to blocks.
    struct ScrollMetrics {
        double origin = 0;       // points, see above
        double clipHeight = 0;   // points of the visible area
        double textHeight = 0;   // points of laid-out text
        double topInset = 0;     // points
        double bottomInset = 0;  // points
    };
    static constexpr double scrollTolerance = 0.5;  // points
    static constexpr int scrollCorrections = 8;
    static constexpr double scrollDuration = 0.18;  // seconds
    // Installs the scroller on the bus (the bus holds the coordinator weakly); none clears it.
    void connect(const std::shared_ptr<SelectableTextCommandBus>& commands);
    void scroll(const SelectableBlockID& block, SelectableScrollPlacement placement);
    void advancePendingScroll();
    // `frame` in text coordinates; returns the scroll origin that places it.
    double targetOrigin(const UI::Rect& frame, SelectableScrollPlacement placement) const;
    ScrollMetrics scrollMetrics() const;
    void setScrollOrigin(double origin, bool animated);
    bool isScrollAnimating() const { return animation_.has_value(); }
    // Moves a running scroll animation to the clock's present; the view's frame timer calls it.
    void stepScrollAnimation();
    // The host's clock for animations; none uses the process's steady time.
    void setClock(Async::Clock* clock) { clock_ = clock; }

    // The mark ring over the emphasised ranges.
    void refreshMarkRing();
    void removeMarkRing();
    SelectableMarkRingView* ringView() const;

    // The leading column and the reading position.
    void setLeading(std::optional<SelectableTextLeading> leading);
    void setOnVisibleTopBlock(std::function<void(const SelectableBlockID&)> callback) {
        onVisibleTopBlock_ = std::move(callback);
    }
    // After every styling pass, layout and scroll: container width, ring, column, the pending
    // scroll and the reading position.
    void refreshAccessory();
    void tearDownAccessory();
    std::vector<SelectableTextPlacement> accessoryPlacements() const;
    void reportVisibleTopBlock(const std::vector<SelectableTextPlacement>& placements);
    const std::vector<SelectableTextPlacement>& placements() const { return placements_; }
    UI::HostingWidget* hosting() const;
    const std::shared_ptr<SelectableAccessoryModel>& accessoryModel() const {
        return accessoryModel_;
    }
    bool accessoryNeedsRebuild() const { return accessoryNeedsRebuild_; }

  private:
    struct ScrollAnimation {
        double from = 0;       // scroll origin at the start
        double to = 0;         // scroll origin at the end
        double startTime = 0;  // seconds on the host clock
    };
    void installObservers();
    void settleStep(int generation, int offset);
    // The first line of the block starting at a UTF-16 offset, in text coordinates.
    std::optional<UI::Rect> blockFrame(int offset) const;
    double now() const;
    void stopScrollAnimation();
    void writeScrollOrigin(double origin);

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

    int settleGeneration_ = 0;
    bool settling_ = false;
    Async::Clock* clock_ = nullptr;
    std::optional<ScrollAnimation> animation_;
    std::shared_ptr<SelectableTextCommandBus> commands_;
    QPointer<SelectableMarkRingView> ringView_;
    std::optional<SelectableTextLeading> leading_;
    std::function<void(const SelectableBlockID&)> onVisibleTopBlock_;
    std::optional<SelectableBlockID> lastReportedTopBlock_;
    std::vector<SelectableTextPlacement> placements_;
    bool accessoryNeedsRebuild_ = true;
    std::optional<std::int64_t> appliedLeadingRevision_;
    bool isRefreshingAccessory_ = false;
    QPointer<UI::HostingWidget> hosting_;
    std::shared_ptr<SelectableAccessoryModel> accessoryModel_;
};

}  // namespace TembraDesignSystem
