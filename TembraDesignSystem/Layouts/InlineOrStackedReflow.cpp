#include "TembraDesignSystem/Layouts/InlineOrStackedReflow.h"

#include <algorithm>
#include <memory>

namespace TembraDesignSystem {

namespace inline_or_stacked_reflow_detail {

using ChildPlan = InlineOrStackedReflow::ChildPlan;

ChildPlan keepIdeal(UI::Size ideal) {
    return {ideal, UI::ProposedSize::of(ideal), 0};
}

ChildPlan given(const UI::LayoutSubview& child, double width) {
    const UI::ProposedSize proposal{width, std::nullopt};
    return {child.sizeThatFits(proposal), proposal, 0};
}

double guide(UI::VerticalAlignment alignment, double height) {
    switch (alignment) {
        case UI::VerticalAlignment::top:
            return 0;
        case UI::VerticalAlignment::center:
            return height / 2;
        case UI::VerticalAlignment::bottom:
            return height;
    }
    return height / 2;
}

}  // namespace inline_or_stacked_reflow_detail

std::optional<InlineOrStackedReflow::ReflowPlan> InlineOrStackedReflow::plan(
    std::optional<double> width, const UI::LayoutSubviews& subviews) const {
    using namespace inline_or_stacked_reflow_detail;
    if (subviews.empty() || subviews.size() > 2) {
        return std::nullopt;
    }
    ReflowPlan result;
    result.isSingle = subviews.size() == 1;
    result.spacing = spacing;
    result.stackedSpacing = stackedSpacing.value_or(spacing);
    result.isPacked = inlineDistribution == InlineDistribution::packed;
    const double s = result.spacing;

    const UI::Size firstIdeal = subviews[0].sizeThatFits(UI::ProposedSize::unspecified());
    const UI::Size secondIdeal =
        result.isSingle ? UI::Size{} : subviews[1].sizeThatFits(UI::ProposedSize::unspecified());
    const double lw = firstIdeal.width;
    const double tw = secondIdeal.width;

    if (!width) {
        result.first = keepIdeal(firstIdeal);
        if (!result.isSingle) {
            result.second = keepIdeal(secondIdeal);
        }
    } else if (result.isSingle) {
        result.first =
            leading == Growth::fills ? given(subviews[0], *width) : keepIdeal(firstIdeal);
    } else if (s + lw + tw <= *width) {
        const double w = *width;
        const double available = w - s;
        const bool leadFills = leading == Growth::fills;
        const bool trailFills = trailing == Growth::fills;
        if (leadFills && trailFills) {
            const double half = available > 0 ? available / 2 : 0;
            if (lw > half) {
                result.first = given(subviews[0], lw);
                result.second = given(subviews[1], std::max(0.0, available - lw));
            } else if (tw > half) {
                result.second = given(subviews[1], tw);
                result.first = given(subviews[0], std::max(0.0, available - tw));
            } else {
                result.first = given(subviews[0], half);
                result.second = given(subviews[1], half);
            }
        } else if (leadFills) {
            result.first = given(subviews[0], std::max(0.0, available - tw));
            result.second = keepIdeal(secondIdeal);
        } else if (trailFills) {
            result.first = keepIdeal(firstIdeal);
            result.second = given(subviews[1], std::max(0.0, w - s - lw));
        } else {
            result.first = keepIdeal(firstIdeal);
            result.second = keepIdeal(secondIdeal);
        }
    } else {
        const double w = *width;
        result.isInline = false;
        result.first = leading == Growth::hugs ? keepIdeal(firstIdeal) : given(subviews[0], w);
        result.second = trailing == Growth::hugs ? keepIdeal(secondIdeal) : given(subviews[1], w);
        const double packedWidth = std::max(result.first.size.width, result.second.size.width);
        result.size = {
            result.isPacked ? packedWidth : w,
            result.first.size.height + result.stackedSpacing + result.second.size.height};
        return result;
    }

    const bool natural = result.isPacked || !width;
    const double g1 = guide(inlineAlignment, result.first.size.height);
    if (result.isSingle) {
        result.first.offset = std::max(g1, 0.0) - g1;
        result.size = {natural ? result.first.size.width : *width,
                       std::max(0.0, result.first.size.height + result.first.offset)};
        return result;
    }
    const double g2 = guide(inlineAlignment, result.second.size.height);
    const double top = std::max(g1, g2);
    result.first.offset = top - g1;
    result.second.offset = top - g2;
    result.size = {natural ? result.first.size.width + s + result.second.size.width : *width,
                   std::max(result.first.size.height + result.first.offset,
                            result.second.offset + result.second.size.height)};
    return result;
}

UI::Size InlineOrStackedReflow::sizeThatFits(const UI::ProposedSize& proposal,
                                             const UI::LayoutSubviews& subviews) const {
    const auto result = plan(proposal.width, subviews);
    return result ? result->size : UI::Size{0, 0};
}

void InlineOrStackedReflow::placeSubviews(const UI::Rect& bounds, const UI::ProposedSize&,
                                          const UI::LayoutSubviews& subviews) const {
    const auto result = plan(bounds.width, subviews);
    if (!result) {
        return;
    }
    if (result->isSingle) {
        subviews[0].place({bounds.minX(), bounds.minY()}, result->first.proposal);
        return;
    }
    if (result->isInline) {
        subviews[0].place({bounds.minX(), bounds.minY() + result->first.offset},
                          result->first.proposal);
        const double x = result->isPacked
                             ? bounds.minX() + result->first.size.width + result->spacing
                             : bounds.maxX() - result->second.size.width;
        subviews[1].place({x, bounds.minY() + result->second.offset}, result->second.proposal);
        return;
    }
    subviews[0].place({bounds.minX(), bounds.minY()}, result->first.proposal);
    subviews[1].place(
        {bounds.minX(), bounds.minY() + result->first.size.height + result->stackedSpacing},
        result->second.proposal);
}

UI::View InlineOrStackedReflow::operator()(std::vector<UI::View> children) const {
    return UI::CustomLayout(std::make_shared<const InlineOrStackedReflow>(*this),
                            std::move(children));
}

}  // namespace TembraDesignSystem
