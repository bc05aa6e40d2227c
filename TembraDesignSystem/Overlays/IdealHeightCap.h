#pragma once

// One child at its ideal height for the offered width, never taller than `maxHeight` nor the
// offered height: the modal card viewport grows with its card and scrolls beyond the window.

#include <optional>

#include "Platform/UI/CustomLayout.h"

namespace TembraDesignSystem {

struct IdealHeightCap final : UI::Layout {
    explicit IdealHeightCap(std::optional<double> maxHeight) : maxHeight(maxHeight) {}

    std::optional<double> maxHeight;  // points; none: no limit of its own

    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override;
    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize& proposal,
                       const UI::LayoutSubviews& subviews) const override;
};

UI::View idealHeightCap(std::optional<double> maxHeight, UI::View child);

}  // namespace TembraDesignSystem
