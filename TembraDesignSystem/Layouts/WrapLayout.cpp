#include "TembraDesignSystem/Layouts/WrapLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace TembraDesignSystem {

std::vector<WrapLayoutSolver::Item> WrapLayout::measure(const UI::LayoutSubviews& subviews,
                                                        double width) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    std::vector<WrapLayoutSolver::Item> items;
    items.reserve(subviews.size());
    for (const auto& child : subviews) {
        const UI::Size natural = child.sizeThatFits(UI::ProposedSize::unspecified());
        WrapLayoutSolver::Item item;
        item.basis = natural.width;
        item.grow = child.value<WrapGrowKey>();
        const double expanded =
            item.grow > 0 ? child.sizeThatFits({infinity, std::nullopt}).width : natural.width;
        item.maxWidth = std::max(natural.width, expanded);
        item.height = natural.height;
        if (std::isfinite(width) && width < natural.width) {
            item.height = child.sizeThatFits({width, std::nullopt}).height;
        }
        item.pinsTrailing = child.value<WrapTrailingKey>();
        item.yieldsFirst = child.value<WrapYieldKey>();
        items.push_back(item);
    }
    return items;
}

WrapLayoutSolver::Solution WrapLayout::solve(const UI::LayoutSubviews& subviews,
                                             double width) const {
    return WrapLayoutSolver::solve(measure(subviews, width), width, spacing, lineSpacing, alignment,
                                   justify, minLineHeight);
}

UI::Size WrapLayout::sizeThatFits(const UI::ProposedSize& proposal,
                                  const UI::LayoutSubviews& subviews) const {
    const double width = proposal.width.value_or(std::numeric_limits<double>::infinity());
    const auto solution = solve(subviews, width);
    return {std::min(width, solution.width), solution.height};
}

void WrapLayout::placeSubviews(const UI::Rect& bounds, const UI::ProposedSize&,
                               const UI::LayoutSubviews& subviews) const {
    const auto solution = solve(subviews, bounds.width);
    for (const auto& frame : solution.frames) {
        subviews[frame.index].place({bounds.x + frame.x, bounds.y + frame.y},
                                    {frame.width, frame.height});
    }
}

UI::View WrapLayout::operator()(std::vector<UI::View> children) const {
    return UI::CustomLayout(std::make_shared<const WrapLayout>(*this), std::move(children));
}

UI::View wrapGrow(UI::View view, double weight) {
    return view.layoutValue<WrapGrowKey>(weight);
}

UI::View wrapPinsTrailing(UI::View view) {
    return view.layoutValue<WrapTrailingKey>(true);
}

UI::View wrapYieldsFirst(UI::View view) {
    return view.layoutValue<WrapYieldKey>(true);
}

}  // namespace TembraDesignSystem
