#pragma once

// What the selectable text puts on each block: font, ink, paragraph layout and, for the two
// heading styles, letter spacing. Plain values, so the document layer can turn them into its own
// formats and tests can read them without a display.

#include <optional>
#include <utility>
#include <vector>

#include "Platform/UI/Text.h"
#include "TembraDesignSystem/SelectableText/SelectableDocument.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

// All lengths in points.
struct SelectableParagraphStyle {
    double firstLineHeadIndent = 0;
    double headIndent = 0;  // lines after the first
    double spacingBefore = 0;
    double spacingAfter = 0;
    // Minimum and maximum line height alike; none leaves the font's own line height.
    std::optional<double> fixedLineHeight;
    double lineSpacing = 0;  // extra space between lines, not scaled with the font
    // When set, the paragraph's tab stops are exactly these (natural alignment).
    std::optional<std::vector<double>> tabStops;
    std::optional<double> defaultTabInterval;
    friend bool operator==(const SelectableParagraphStyle&,
                           const SelectableParagraphStyle&) = default;
};

struct SelectableTextAttributes {
    UI::Font font;
    TokenColor foreground;
    SelectableParagraphStyle paragraph;
    std::optional<double> kern;  // points between letters; only the heading styles set it
    friend bool operator==(const SelectableTextAttributes&,
                           const SelectableTextAttributes&) = default;
};

struct SelectableTextStyle {
    Theme theme;
    double leadingInset = 0;  // points, every paragraph's leading indent; list levels add to it

    // `isFirst` only takes away the space above the first block of a document.
    SelectableTextAttributes attributes(SelectableBlockStyle style, bool isFirst) const;
    // (background, foreground) of a search mark.
    std::pair<TokenColor, TokenColor> markColors() const;

    friend bool operator==(const SelectableTextStyle&, const SelectableTextStyle&) = default;
};

}  // namespace TembraDesignSystem
