#pragma once

// A flow-wrap container: children from the leading edge, a new line when the next one no longer
// fits. Children ask to grow, to be pinned to the trailing edge or to give up their place first
// through layout values; the solver does the arithmetic. Nothing is kept between measuring and
// placing.

#include <vector>

#include "Platform/UI/CustomLayout.h"
#include "TembraDesignSystem/Layouts/WrapLayoutSolver.h"

namespace TembraDesignSystem {

struct WrapGrowKey {
    using Value = double;
    static Value defaultValue() { return 0; }
};
struct WrapTrailingKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct WrapYieldKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

class WrapLayout final : public UI::Layout {
  public:
    WrapLayout(double spacing, double lineSpacing, WrapLayoutSolver::LineAlignment alignment,
               WrapLayoutSolver::Justify justify, double minLineHeight)
        : spacing(spacing),
          lineSpacing(lineSpacing),
          alignment(alignment),
          justify(justify),
          minLineHeight(minLineHeight) {}

    double spacing;      // points between neighbours on a line
    double lineSpacing;  // points between lines
    WrapLayoutSolver::LineAlignment alignment;
    WrapLayoutSolver::Justify justify;
    double minLineHeight;  // points

    // The children measured for an available width (infinite: unconstrained).
    static std::vector<WrapLayoutSolver::Item> measure(const UI::LayoutSubviews& subviews,
                                                       double width);
    WrapLayoutSolver::Solution solve(const UI::LayoutSubviews& subviews, double width) const;

    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override;
    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize& proposal,
                       const UI::LayoutSubviews& subviews) const override;

    UI::View operator()(std::vector<UI::View> children) const;
};

UI::View wrapGrow(UI::View view, double weight);
UI::View wrapPinsTrailing(UI::View view);
UI::View wrapYieldsFirst(UI::View view);

}  // namespace TembraDesignSystem
