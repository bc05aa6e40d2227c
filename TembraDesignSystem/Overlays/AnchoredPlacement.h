#pragma once

// Placement of one panel next to an anchor inside a container: centred above the anchor (flipping
// below when it would leave the container's top), or flush below it as context menus sit.

#include <memory>
#include <variant>

#include "Platform/UI/CustomLayout.h"

namespace TembraDesignSystem {

struct AnchoredPlacement final : UI::Layout {
    struct CentredAbove {
        double lift = 0;  // points from the anchor's top up to the panel's top
        double gap = 0;   // points below the anchor's bottom when flipped
        friend bool operator==(const CentredAbove&, const CentredAbove&) = default;
    };
    struct FlushBelow {
        friend bool operator==(const FlushBelow&, const FlushBelow&) = default;
    };
    using Rule = std::variant<CentredAbove, FlushBelow>;

    AnchoredPlacement(UI::Rect anchor, UI::Size container, Rule rule)
        : anchor(anchor), container(container), rule(rule) {}

    UI::Rect anchor;     // in the container's space
    UI::Size container;  // the area the panel stays in; also this layout's own size
    Rule rule;

    // The panel's top-leading corner relative to the container, for a panel of `panel` size.
    UI::Point origin(UI::Size panel) const;

    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override;
    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize& proposal,
                       const UI::LayoutSubviews& subviews) const override;
};

// Flush below the anchor and inside the container horizontally; above the anchor (or pinned to
// the container's bottom) when it does not fit below.
UI::Point contextMenuOrigin(UI::Rect anchor, UI::Size size, UI::Size container);

// Lays out `panel` with `placement` (only the first child is placed).
UI::View anchoredPlacement(AnchoredPlacement placement, UI::View panel);

}  // namespace TembraDesignSystem
