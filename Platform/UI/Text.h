#pragma once

// Fonts and the environment values that text reads.

#include <optional>
#include <string>

#include "Platform/UI/Animation.h"
#include "Platform/UI/Geometry.h"

namespace UI {

struct Font {
    enum class Design { standard, monospaced };
    double size = 13;  // points
    int weight = 400;  // 400 regular ... 700 bold
    Design design = Design::standard;
    bool tabularDigits = false;
    double tracking = 0;     // points added after every character
    bool underline = false;  // drawn in the text's own colour
    bool italic = false;
    bool strikethrough = false;  // drawn in the text's own colour
    friend bool operator==(const Font&, const Font&) = default;
};

enum class TextTruncation { tail, head, middle };

enum class ColorScheme { light, dark };

struct FontKey {
    using Value = Font;
    static Value defaultValue() { return {}; }
};
struct ForegroundColorKey {
    using Value = Color;
    static Value defaultValue() { return {0, 0, 0, 1}; }
};
struct LineLimitKey {
    using Value = std::optional<int>;
    static Value defaultValue() { return std::nullopt; }
};
// Points added between the lines of a wrapped text (not after the last).
struct LineSpacingKey {
    using Value = double;
    static Value defaultValue() { return 0; }
};
struct TruncationKey {
    using Value = TextTruncation;
    static Value defaultValue() { return TextTruncation::tail; }
};
struct MultilineAlignmentKey {
    using Value = HorizontalAlignment;
    static Value defaultValue() { return HorizontalAlignment::leading; }
};
struct IsEnabledKey {
    using Value = bool;
    static Value defaultValue() { return true; }
};
struct ColorSchemeKey {
    using Value = ColorScheme;
    static Value defaultValue() { return ColorScheme::light; }
};
struct ReduceMotionKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
// The implicit animation in force for animatable changes (set by `View::animation`).
struct ImplicitAnimationKey {
    using Value = std::optional<Animation>;
    static Value defaultValue() { return std::nullopt; }
};

// Loads the bundled font families (Inter, JetBrains Mono) once; needs a QGuiApplication.
void loadBundledFonts();

// Vertical metrics of a font, in points.
struct FontMetrics {
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    double xHeight = 0;
};
FontMetrics fontMetrics(const Font& font);

// The measured size of a text under a width (none: one unwrapped line) in a font.
Size measureText(const std::string& text, const Font& font, std::optional<double> width,
                 std::optional<int> lineLimit);

}  // namespace UI
