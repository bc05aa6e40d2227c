#pragma once

// One or two children side by side when their ideal widths and the spacing fit, else the second
// under the first. Each child says how it grows in each arrangement; the pair either spreads over
// the full width or packs together. Every measurement is made afresh from the children.

#include <optional>

#include "Platform/UI/CustomLayout.h"

namespace TembraDesignSystem {

class InlineOrStackedReflow final : public UI::Layout {
  public:
    enum class Growth { hugs, fills, fillsStacked };
    enum class InlineDistribution { spread, packed };

    struct ChildPlan {
        UI::Size size;
        UI::ProposedSize proposal;
        double offset = 0;  // points down from the layout's top
        friend bool operator==(const ChildPlan&, const ChildPlan&) = default;
    };

    struct ReflowPlan {
        UI::Size size;
        ChildPlan first;
        ChildPlan second;
        bool isSingle = false;
        bool isInline = true;
        double spacing = 0;
        double stackedSpacing = 0;
        bool isPacked = false;
        friend bool operator==(const ReflowPlan&, const ReflowPlan&) = default;
    };

    double spacing = 0;                    // points between the children inline
    std::optional<double> stackedSpacing;  // points between them stacked; else `spacing`
    Growth leading = Growth::hugs;
    Growth trailing = Growth::hugs;
    // Our view layer has no text-baseline guide: children line up by top, centre or bottom.
    UI::VerticalAlignment inlineAlignment = UI::VerticalAlignment::center;
    InlineDistribution inlineDistribution = InlineDistribution::spread;

    // None with no children or more than two. `width` absent: unspecified.
    std::optional<ReflowPlan> plan(std::optional<double> width,
                                   const UI::LayoutSubviews& subviews) const;

    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override;
    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize& proposal,
                       const UI::LayoutSubviews& subviews) const override;

    UI::View operator()(std::vector<UI::View> children) const;
};

}  // namespace TembraDesignSystem
