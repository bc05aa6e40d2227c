#pragma once

// The flat tinted background of hovered, selected or highlighted rows, options and chips. A change
// of fill fades from the colour on screen over the duration; it never takes a click.

#include <cstdint>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

struct WashCorners {
    std::uint8_t rawValue = 15;
    static constexpr std::uint8_t topLeading = 1, topTrailing = 2, bottomLeading = 4,
                                  bottomTrailing = 8, all = 15, top = 3;
    friend bool operator==(const WashCorners&, const WashCorners&) = default;
};

struct WashLayer final : UI::CompositeView {
    WashLayer(TokenColor fill, double radius, WashCorners corners, Motion::Curve curve,
              double duration)
        : fill(fill), radius(radius), corners(corners), curve(curve), duration(duration) {}

    TokenColor fill;
    double radius;
    WashCorners corners;
    Motion::Curve curve;
    double duration;  // seconds; 0 or less switches at once

    UI::View body(UI::Context& context) const override;
};

// Puts a wash behind a view.
UI::View washFill(UI::View view, TokenColor fill, double radius, WashCorners corners,
                  TembraCurve curve, std::optional<TembraDuration> duration);

}  // namespace TembraDesignSystem
