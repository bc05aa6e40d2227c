#include "TembraDesignSystem/Overlays/AnchoredPlacement.h"

#include <algorithm>

namespace TembraDesignSystem {

UI::Point contextMenuOrigin(UI::Rect anchor, UI::Size size, UI::Size container) {
    const bool noSize = size.width == 0 && size.height == 0;
    const bool noContainer = container.width == 0 && container.height == 0;
    if (noSize || noContainer) {
        return {anchor.minX(), anchor.maxY()};
    }
    const double x = std::max(std::min(container.width - size.width, anchor.minX()), 0.0);
    if (container.height >= size.height + anchor.maxY()) {
        return {x, anchor.maxY()};
    }
    const double above = anchor.minY() - size.height;
    return {x, above >= 0 ? above : std::max(container.height - size.height, 0.0)};
}

UI::Point AnchoredPlacement::origin(UI::Size panel) const {
    if (std::holds_alternative<FlushBelow>(rule)) {
        return contextMenuOrigin(anchor, panel, container);
    }
    const auto& above = std::get<CentredAbove>(rule);
    double x = anchor.midX() - panel.width * 0.5;
    double y = anchor.minY() - above.lift;
    if (container.width != 0 || container.height != 0) {
        x = std::max(std::min(container.width - panel.width, x), 0.0);
        if (y < 0) {
            y = anchor.maxY() + above.gap;
        }
    }
    return {x, y};
}

UI::Size AnchoredPlacement::sizeThatFits(const UI::ProposedSize&, const UI::LayoutSubviews&) const {
    return container;
}

void AnchoredPlacement::placeSubviews(const UI::Rect& bounds, const UI::ProposedSize&,
                                      const UI::LayoutSubviews& subviews) const {
    if (subviews.empty()) {
        return;
    }
    const UI::Size panel = subviews.front().sizeThatFits(UI::ProposedSize::unspecified());
    const UI::Point at = origin(panel);
    subviews.front().place({bounds.minX() + at.x, bounds.minY() + at.y},
                           UI::ProposedSize::of(panel));
}

UI::View anchoredPlacement(AnchoredPlacement placement, UI::View panel) {
    return UI::CustomLayout(std::make_shared<AnchoredPlacement>(std::move(placement)),
                            {std::move(panel)});
}

}  // namespace TembraDesignSystem
