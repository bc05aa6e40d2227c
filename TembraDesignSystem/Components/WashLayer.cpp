#include "TembraDesignSystem/Components/WashLayer.h"

#include <functional>

namespace TembraDesignSystem {

UI::View WashLayer::body(UI::Context&) const {
    UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, radius, nullptr, 0, corners.rawValue};
    const auto animation =
        duration > 0 ? std::optional<UI::Animation>(toAnimation(curve, duration)) : std::nullopt;
    return UI::ShapeView(shape, toColor(fill))
        .animation(animation, std::hash<TokenColor>{}(fill))
        .allowsHitTesting(false);
}

UI::View washFill(UI::View view, TokenColor fill, double radius, WashCorners corners,
                  TembraCurve curve, std::optional<TembraDuration> duration) {
    return view.background(
        WashLayer(fill, radius, corners, curveToken(curve), duration ? seconds(*duration) : 0));
}

}  // namespace TembraDesignSystem
