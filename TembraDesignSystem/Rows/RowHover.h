#pragma once

// Hover in rows and lists: the observable hover flag of a row, the list state that owns hover for
// its rows (at most one row hovered), and the separator-suppression preference of washed rows.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Platform/UI/Observable.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"

namespace TembraDesignSystem {

class RowHoverState {
  public:
    // Subscribes the evaluating view.
    bool isHovering() const { return hovering_.get(); }
    // Stores and notifies only on a real change.
    void setHovering(bool value) { hovering_.set(value); }
    std::size_t changeCount() const { return hovering_.changeCount(); }

  private:
    UI::Published<bool> hovering_{false};
};

struct ListRowFrame {
    int index = 0;
    UI::Rect rect;  // in the host's local space
    friend bool operator==(const ListRowFrame&, const ListRowFrame&) = default;
};

class ListHoverState {
  public:
    std::optional<int> hoveredIndex() const { return hoveredIndex_.get(); }
    // The box of a row position, created (not hovering) when missing. Notifies nobody.
    std::shared_ptr<RowHoverState> box(int index);
    void setHovered(std::optional<int> index);
    // Maps a pointer phase (location in the host's space) to at most one row.
    void handleHover(const UI::HoverPhase& phase);
    // Assigns the frames (sorted by index) only when they differ.
    void setFrames(std::vector<ListRowFrame> frames);
    const std::vector<ListRowFrame>& frames() const { return frames_; }
    const std::map<int, std::shared_ptr<RowHoverState>>& boxes() const { return boxes_; }
    std::size_t hoveredChangeCount() const { return hoveredIndex_.changeCount(); }

  private:
    UI::Published<std::optional<int>> hoveredIndex_;
    std::map<int, std::shared_ptr<RowHoverState>> boxes_;
    std::vector<ListRowFrame> frames_;
};

// Row positions whose wash shows; their list hides the separators next to them.
struct RowSeparatorSuppressionKey {
    using Value = std::set<int>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) { value.insert(next.begin(), next.end()); }
};

// Row frames in host coordinates by row index; the later entry of an index wins.
struct ListRowFrameKey {
    using Value = std::map<int, UI::Rect>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        for (auto& [index, rect] : next) {
            value[index] = rect;
        }
    }
};

// The row side of list hover, resolved in a row's body.
class ListRowHover {
  public:
    explicit ListRowHover(UI::Context& context);
    // The host's box for this row inside a host with an index, else the row's own box.
    std::shared_ptr<RowHoverState> wrappedValue() const;
    // The box of the row above inside a host (index 1 or more), else none.
    std::shared_ptr<RowHoverState> previousBox() const;
    // Unchanged inside a host with an index; else tracks the pointer on the own box.
    UI::View tracking(UI::View row) const;

  private:
    std::shared_ptr<ListHoverState> host_;
    std::optional<int> index_;
    std::shared_ptr<RowHoverState> own_;
};

// Installs a list hover host: `listHover` inside, row frames gathered (and hidden from enclosing
// hosts), the pointer mapped to one row, hover dropped when the host goes away.
UI::View listHoverHost(UI::View content, std::shared_ptr<ListHoverState> state);
// Gives a row its index in the enclosing host and publishes its frame.
UI::View listHoverRow(UI::View row, int index);

}  // namespace TembraDesignSystem
