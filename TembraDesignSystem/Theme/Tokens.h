#pragma once

// Numeric design tokens: border widths, elevations, floating chrome, focus metrics, layout widths,
// motion, notes text sizes, dimming, radii, spacing, the type ramp and the stacking order.

#include <optional>
#include <string_view>
#include <vector>

#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

namespace Elevation {
struct Layer {
    TokenColor color;
    double radius = 0;
    double y = 0;
    friend bool operator==(const Layer&, const Layer&) = default;
};
inline constexpr TokenColor shadow = TokenColor::rgb255(20, 28, 46);
inline constexpr TokenColor floatingShadow = TokenColor::rgb255(20, 24, 36);
inline const std::vector<Layer> raised{{shadow.withOpacity(0.05), 2, 1}};
inline const std::vector<Layer> card{{shadow.withOpacity(0.06), 3, 1},
                                     {shadow.withOpacity(0.04), 2, 1}};
inline const std::vector<Layer> lifted{{shadow.withOpacity(0.08), 16, 6},
                                       {shadow.withOpacity(0.04), 6, 2}};
inline const std::vector<Layer> overlay{{shadow.withOpacity(0.14), 40, 16},
                                        {shadow.withOpacity(0.06), 10, 4}};
inline const std::vector<Layer> floating{{floatingShadow.withOpacity(0.10), 24, 8},
                                         {floatingShadow.withOpacity(0.05), 6, 2}};
}  // namespace Elevation

namespace FloatingChrome {
inline constexpr TokenColor fill = TokenColor::hex(0x1B1F27);
inline constexpr TokenColor accent = TokenColor::hex(0x97A2E3);
inline constexpr TokenColor ink = TokenColor::hex(0xF2F4F8);
inline constexpr TokenColor shadowColor = TokenColor::hex(0x141C2E, 0.2);
inline constexpr double shadowRadius = 28;
inline constexpr double shadowY = 8;
inline constexpr TokenColor fillRaised = TokenColor::hex(0x2A2F3B);
inline constexpr TokenColor washHover = TokenColor::hex(0xFFFFFF, 0.05);
inline constexpr TokenColor washPressed = TokenColor::hex(0xFFFFFF, 0.09);
inline constexpr TokenColor inkSecondary = TokenColor::hex(0xC3C9D4);
inline constexpr TokenColor inkMuted = TokenColor::hex(0x838C9C);
inline constexpr TokenColor hairline = TokenColor::hex(0xFFFFFF, 0.08);
inline constexpr TokenColor hairlineStrong = TokenColor::hex(0xFFFFFF, 0.14);
inline constexpr TokenColor shadowColorDeep = TokenColor::hex(0x141821, 0.55);
inline constexpr double shadowRadiusDeep = 44;
inline constexpr double shadowYDeep = 18;
}  // namespace FloatingChrome

namespace FocusMetrics {
inline constexpr double ringWidth = 2;
inline constexpr double ringGap = 2;
inline constexpr double ringOutset = 3;
}  // namespace FocusMetrics

namespace BorderWidth {
inline constexpr double hairline = 1;
inline constexpr double standard = 1;
inline constexpr double emphasis = 1.5;
}  // namespace BorderWidth

namespace LayoutMetrics {
inline constexpr double railWidth = 248;
inline constexpr double railWidthCollapsed = 64;
inline constexpr double metric320 = 320;
inline constexpr double metric52 = 52;
inline constexpr double contentMaxWidth = 1080;
inline constexpr double metric40 = 40;
inline constexpr double metric320b = 320;
inline constexpr double metric212 = 212;
inline constexpr double metric320c = 320;
inline constexpr double metric300 = 300;
inline constexpr double metric1024 = 1024;
inline constexpr double windowMinWidth = 1180;
}  // namespace LayoutMetrics

namespace Motion {
struct Curve {
    double p1x = 0;
    double p1y = 0;
    double p2x = 1;
    double p2y = 1;
    friend bool operator==(const Curve&, const Curve&) = default;
};
inline constexpr Curve easeOut{0.2, 0.6, 0.2, 1.0};
inline constexpr Curve easeStandard{0.45, 0, 0.25, 1};
inline constexpr double fast = 0.12;
inline constexpr double base = 0.18;
inline constexpr double slow = 0.24;
inline constexpr double instant = 0.00001;
}  // namespace Motion

enum class NotesTextSize { small, medium, large };
double pointSize(NotesTextSize size);
std::string_view rawValue(NotesTextSize size);
std::optional<NotesTextSize> notesTextSizeFromRawValue(std::string_view raw);

namespace Opacity {
inline constexpr double dim = 0.6;
inline constexpr double dimmer = 0.45;
}  // namespace Opacity

namespace Radius {
inline constexpr double radius4 = 4;
inline constexpr double radius6 = 6;
inline constexpr double radius8 = 8;
inline constexpr double radius12 = 12;
inline constexpr double radius16 = 16;
inline constexpr double radius20 = 20;
inline constexpr double pill = 999;
}  // namespace Radius

namespace Spacing {
inline constexpr double space2 = 2;
inline constexpr double space4 = 4;
inline constexpr double space8 = 8;
inline constexpr double space12 = 12;
inline constexpr double space16 = 16;
inline constexpr double space20 = 20;
inline constexpr double space24 = 24;
inline constexpr double space32 = 32;
inline constexpr double space40 = 40;
inline constexpr double space48 = 48;
inline constexpr double space64 = 64;
}  // namespace Spacing

namespace TypeRamp {
inline constexpr double size10 = 10, size11 = 11, size12 = 12, size13 = 13, size14 = 14,
                        size15 = 15, size17 = 17, size18 = 18, size22 = 22, size28 = 28,
                        size34 = 34;
inline constexpr int weight400 = 400, weight500 = 500, weight600 = 600, weight700 = 700;
inline constexpr double leading120 = 1.2, leading130 = 1.3, leading150 = 1.5, leading162 = 1.62;
inline constexpr double textSize22 = 22, textSize18 = 18, textSize14 = 14, textSize23 = 23;
inline constexpr double trackingNeg20 = -0.02, trackingNeg10 = -0.01, trackingNeg15 = -0.015,
                        tracking0 = 0, tracking20 = 0.02, tracking60 = 0.06;
}  // namespace TypeRamp

namespace ZOrder {
inline constexpr double z20 = 20, z30 = 30, z15 = 15, z80 = 80, z90 = 90, z100 = 100, z120 = 120;
}  // namespace ZOrder

}  // namespace TembraDesignSystem
