#include "TembraDesignSystem/Theme/SystemFont.h"

#include <array>

namespace TembraDesignSystem {

namespace {

const std::array<TembraSystemFont::StyleEntry, 11>& styleTable() {
    static const std::array<TembraSystemFont::StyleEntry, 11> table{{
        {TextStyle::largeTitle, 26},
        {TextStyle::title, 22},
        {TextStyle::title2, 17},
        {TextStyle::title3, 15},
        {TextStyle::headline, 13},
        {TextStyle::subheadline, 11},
        {TextStyle::callout, 12},
        {TextStyle::body, 13},
        {TextStyle::footnote, 10},
        {TextStyle::caption, 10},
        {TextStyle::caption2, 10},
    }};
    return table;
}

constexpr int largeIndex = static_cast<int>(DynamicTypeSize::large);

}  // namespace

int numericValue(TembraWeight weight) {
    switch (weight) {
        case TembraWeight::regular:
            return 400;
        case TembraWeight::medium:
            return 500;
        case TembraWeight::semibold:
            return 600;
        case TembraWeight::bold:
            return 700;
    }
    return 400;
}

double FontScale::scaledSize(double size, TextStyle style) const {
    if (pinnedSize) {
        return size * DynamicTypeRamp::factor(style, *pinnedSize);
    }
    // The desktop offers no per-style preferred sizes: every style reports its baseline, so a
    // system scale draws design sizes as they are.
    return size;
}

namespace TembraSystemFont {

TextStyle textStyle(double s) {
    if (s < 11.5)
        return TextStyle::caption2;
    if (s < 12.5)
        return TextStyle::caption;
    if (s < 13.5)
        return TextStyle::footnote;
    if (s < 14.5)
        return TextStyle::subheadline;
    if (s < 17)
        return TextStyle::body;
    if (s < 19)
        return TextStyle::headline;
    if (s < 22)
        return TextStyle::title3;
    if (s < 27)
        return TextStyle::title2;
    if (s < 34)
        return TextStyle::title;
    return TextStyle::largeTitle;
}

const StyleEntry& styleEntry(TextStyle style) {
    for (const auto& entry : styleTable()) {
        if (entry.style == style) {
            return entry;
        }
    }
    static const StyleEntry fallback{TextStyle::body, 13};
    return fallback;
}

UI::Font font(double size, TembraWeight weight, DigitStyle digits) {
    UI::Font f;
    f.size = size;
    f.weight = numericValue(weight);
    f.design = digits == DigitStyle::monospaced ? UI::Font::Design::monospaced
                                                : UI::Font::Design::standard;
    f.tabularDigits = digits == DigitStyle::tabular;
    return f;
}

double digitWidth(double size, TembraWeight weight, DigitStyle digits) {
    return UI::measureText("0", font(size, weight, digits), std::nullopt, std::nullopt).width;
}

}  // namespace TembraSystemFont

namespace DynamicTypeRamp {

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {TextStyle::largeTitle, {95, 97, 100, 102, 107, 114, 119, 129, 142, 152, 164, 174}},
        {TextStyle::title, {77, 79, 82, 84, 89, 94, 101, 114, 126, 141, 151, 168}},
        {TextStyle::title2, {57, 59, 61, 66, 71, 75, 80, 97, 111, 123, 139, 156}},
        {TextStyle::title3, {53, 55, 58, 60, 67, 72, 77, 91, 106, 122, 139, 156}},
        {TextStyle::headline, {44, 46, 49, 51, 56, 60, 67, 79, 93, 111, 118, 144}},
        {TextStyle::subheadline, {36, 41, 43, 45, 50, 54, 59, 70, 81, 97, 113, 131}},
        {TextStyle::callout, {41, 43, 46, 48, 53, 57, 64, 73, 89, 105, 119, 137}},
        {TextStyle::body, {44, 46, 49, 51, 56, 60, 67, 79, 93, 111, 130, 144}},
        {TextStyle::footnote, {35, 35, 35, 39, 43, 48, 52, 63, 72, 87, 100, 113}},
        {TextStyle::caption, {29, 29, 29, 36, 43, 47, 52, 61, 72, 88, 99, 115}},
        {TextStyle::caption2, {33, 33, 33, 33, 46, 51, 56, 63, 74, 89, 104, 122}},
    };
    return table;
}

double factor(TextStyle style, DynamicTypeSize size) {
    const Row* row = nullptr;
    for (const auto& r : rows()) {
        if (r.style == style) {
            row = &r;
            break;
        }
    }
    if (row == nullptr) {
        for (const auto& r : rows()) {
            if (r.style == TextStyle::body) {
                row = &r;
                break;
            }
        }
    }
    const auto index = static_cast<std::size_t>(size);
    if (row == nullptr || index >= row->pointThirds.size() ||
        largeIndex >= static_cast<int>(row->pointThirds.size())) {
        return 1;
    }
    return static_cast<double>(row->pointThirds[index]) /
           static_cast<double>(row->pointThirds[largeIndex]);
}

}  // namespace DynamicTypeRamp

namespace TextDensity {

RigidColumnLayout columnLayout(DynamicTypeSize size) {
    return size <= DynamicTypeSize::large ? RigidColumnLayout::fixed : RigidColumnLayout::flexible;
}

std::optional<int> lineLimit(int lines, DynamicTypeSize size) {
    return size <= DynamicTypeSize::large ? std::optional<int>(lines) : std::nullopt;
}

bool fixesVerticalSize(int lines, DynamicTypeSize size) {
    return !(lines == 1 && size <= DynamicTypeSize::large);
}

}  // namespace TextDensity

}  // namespace TembraDesignSystem
