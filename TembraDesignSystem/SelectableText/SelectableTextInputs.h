#pragma once

// The values one styling pass of the selectable text is built from, and what the text reports
// back about a selection. Whole inputs are compared at every update, so a pass runs only when
// something that shows on screen changed.

#include <optional>
#include <string>
#include <vector>

#include "TembraDesignSystem/SelectableText/SelectableDocument.h"
#include "TembraDesignSystem/SelectableText/SelectableTextStyle.h"
#include "TembraDesignSystem/Theme/SystemFont.h"

namespace TembraDesignSystem {

// The two environment values that change how the text lays out.
struct SelectableTextEnvironment {
    enum class LayoutDirection { leftToRight, rightToLeft };

    DynamicTypeSize dynamicTypeSize = DynamicTypeSize::large;
    LayoutDirection layoutDirection = LayoutDirection::leftToRight;
    friend bool operator==(const SelectableTextEnvironment&,
                           const SelectableTextEnvironment&) = default;
};

enum class SelectableTextMenuPolicy {
    native,      // the text's own context menu
    suppressed,  // no context menu at all
};

// Insets and the widest text column of a scrolling text; all in points.
struct SelectableTextViewport {
    double horizontalInset = 0;  // on each side
    double topInset = 0;
    double bottomInset = 0;
    std::optional<double> textMaxWidth;  // none: the text takes the whole width
    friend bool operator==(const SelectableTextViewport&, const SelectableTextViewport&) = default;
};

// A rectangle in points, in the coordinates of the text's root widget.
struct SelectableTextRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const SelectableTextRect&, const SelectableTextRect&) = default;
};

struct SelectableTextSelection {
    std::string text;         // UTF-8, exactly as selected (not trimmed)
    SelectableTextRect rect;  // union of the selection's line segments
    friend bool operator==(const SelectableTextSelection&,
                           const SelectableTextSelection&) = default;
};

// Everything one styling pass applies. Ranges are UTF-8 code unit ranges of `document.text`.
struct SelectableTextInputs {
    SelectableDocument document;
    SelectableTextStyle style;
    std::vector<SelectableRange> marks;
    std::vector<SelectableRange> emphasizedMarks;  // outlined, not filled
    std::vector<SelectableRange> dimmedRanges;
    bool isSelectable = true;
    SelectableTextEnvironment environment;
    std::optional<SelectableTextViewport> viewport;
    SelectableTextMenuPolicy menuPolicy = SelectableTextMenuPolicy::native;
    friend bool operator==(const SelectableTextInputs&, const SelectableTextInputs&) = default;
};

}  // namespace TembraDesignSystem
