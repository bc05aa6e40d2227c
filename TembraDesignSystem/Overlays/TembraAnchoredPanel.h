#pragma once

// Anchored panels: the design system's drop-down panels and popovers, drawn as layers of the
// nearest panel host above the control, never as windows. A control publishes a request up the
// view tree while its flag is set; the host lays the last request out next to the control and
// closes it on an outside click or Escape through the request's dismiss action.

#include <functional>
#include <optional>
#include <vector>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

namespace TembraAnchoredPanelLayout {

enum class Edge { bottom, top };

struct Placement {
    UI::Point origin;                 // the panel's top-left corner in the host's area
    std::optional<double> heightCap;  // points; set only when neither side has room
    Edge side = Edge::bottom;         // the side of the anchor the panel opened on
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Where a panel of `natural` size opens next to `anchor` (host coordinates) in `container`: the
// preferred side when it fits, else the other side when that fits, else the roomier side with a
// height cap. Unmeasured panels and zero containers sit on the preferred side, left-aligned.
Placement place(UI::Rect anchor, UI::Size natural, UI::Size container, double gap, Edge edge);

// The flush-below origin (no gap): below the anchor, else above it, else pinned to the
// container's bottom; horizontally inside the container.
UI::Point origin(UI::Rect anchor, UI::Size size, UI::Size container);

}  // namespace TembraAnchoredPanelLayout

struct TembraAnchoredPanelRequest {
    // In the view tree's space until a host resolves it against `hostOrigin`.
    UI::Rect anchor;
    // The top-left corner of the consuming host's area in the tree's space; set by the host.
    UI::Point hostOrigin;
    TembraAnchoredPanelLayout::Edge edge = TembraAnchoredPanelLayout::Edge::bottom;
    double gap = 4;  // points between anchor and panel
    UI::View content;
    std::function<void()> dismiss;

    UI::Rect resolvedAnchor() const { return anchor.offsetBy(-hostOrigin.x, -hostOrigin.y); }
    // Requests have no identity: the content and action are rebuilt with every evaluation.
    friend bool operator==(const TembraAnchoredPanelRequest& a,
                           const TembraAnchoredPanelRequest& b) {
        return a.anchor == b.anchor && a.hostOrigin == b.hostOrigin && a.edge == b.edge &&
               a.gap == b.gap;
    }
};

struct TembraAnchoredPanelPreferenceKey {
    using Value = std::vector<TembraAnchoredPanelRequest>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        value.insert(value.end(), next.begin(), next.end());
    }
};

// Requests a panel next to `view` while `isPresented`: anchored to the view's bounds, or to a
// zero-size rectangle at `anchorPoint` (the view's own space) when given. The panel is rebuilt
// whenever the view is; its dismiss action clears the flag without animation.
UI::View anchoredPanel(UI::View view, UI::Binding<bool> isPresented,
                       TembraAnchoredPanelLayout::Edge edge, double gap,
                       std::optional<UI::Point> anchorPoint, std::function<UI::View()> panel);

// Sets `isPresented` to false with animations disabled, whatever animation is around.
void dismissWithoutAnimation(const UI::Binding<bool>& isPresented);

// Installs a panel host over `content`: the last request published inside is drawn above it, and
// no request reaches a host further out. The host shares the Escape claim stack it inherits, or
// makes one when it is the outermost.
UI::View anchoredPanelHost(UI::View content);

}  // namespace TembraDesignSystem
