#pragma once

// Design sizes to drawn sizes: the text style nearest a design size, the ramp of dynamic type
// sizes, the font scale, and the rules that relax text at large type sizes.

#include <optional>
#include <vector>

#include "Platform/UI/Text.h"

namespace TembraDesignSystem {

enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    callout,
    body,
    footnote,
    caption,
    caption2
};

enum class DynamicTypeSize {
    xSmall,
    small,
    medium,
    large,
    xLarge,
    xxLarge,
    xxxLarge,
    accessibility1,
    accessibility2,
    accessibility3,
    accessibility4,
    accessibility5
};

enum class TembraWeight { regular, medium, semibold, bold };
int numericValue(TembraWeight weight);

enum class DigitStyle { proportional, tabular, monospaced };

// How text sizes are scaled: along the design system's own ramp pinned to one dynamic type size,
// or following the user's system text size.
struct FontScale {
    std::optional<DynamicTypeSize> pinnedSize;

    static FontScale system() { return {}; }
    static FontScale pinned(DynamicTypeSize size) { return {size}; }
    // The size to draw for design size `size` of text style `style`.
    double scaledSize(double size, TextStyle style) const;
    friend bool operator==(const FontScale&, const FontScale&) = default;
};

namespace TembraSystemFont {
struct StyleEntry {
    TextStyle style;
    double baseline;  // the style's size at the default text size
};
TextStyle textStyle(double designSize);
const StyleEntry& styleEntry(TextStyle style);
// The font of a size, weight and digit setting (Inter; JetBrains Mono when monospaced).
UI::Font font(double size, TembraWeight weight, DigitStyle digits);
// The typographic width of "0" in that font.
double digitWidth(double size, TembraWeight weight, DigitStyle digits);
}  // namespace TembraSystemFont

namespace DynamicTypeRamp {
struct Row {
    TextStyle style;
    std::vector<int> pointThirds;
};
const std::vector<Row>& rows();
double factor(TextStyle style, DynamicTypeSize size);
}  // namespace DynamicTypeRamp

enum class RigidColumnLayout { fixed, flexible };

namespace TextDensity {
RigidColumnLayout columnLayout(DynamicTypeSize size);
std::optional<int> lineLimit(int lines, DynamicTypeSize size);
bool fixesVerticalSize(int lines, DynamicTypeSize size);
}  // namespace TextDensity

}  // namespace TembraDesignSystem
