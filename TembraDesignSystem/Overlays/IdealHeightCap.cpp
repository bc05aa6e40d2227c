#include "TembraDesignSystem/Overlays/IdealHeightCap.h"

#include <algorithm>

namespace TembraDesignSystem {

UI::Size IdealHeightCap::sizeThatFits(const UI::ProposedSize& proposal,
                                      const UI::LayoutSubviews& subviews) const {
    if (subviews.empty()) {
        return {};
    }
    const UI::Size ideal = subviews.front().sizeThatFits({proposal.width, std::nullopt});
    const double cap =
        std::min(maxHeight.value_or(UI::infinity), proposal.height.value_or(UI::infinity));
    return {ideal.width, std::min(ideal.height, cap)};
}

void IdealHeightCap::placeSubviews(const UI::Rect& bounds, const UI::ProposedSize&,
                                   const UI::LayoutSubviews& subviews) const {
    if (subviews.empty()) {
        return;
    }
    subviews.front().place(bounds.origin(), UI::ProposedSize::of(bounds.size()));
}

UI::View idealHeightCap(std::optional<double> maxHeight, UI::View child) {
    return UI::CustomLayout(std::make_shared<IdealHeightCap>(maxHeight), {std::move(child)});
}

}  // namespace TembraDesignSystem
