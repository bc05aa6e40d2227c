#pragma once

// A block style's attributes as Qt text formats: the paragraph layout as a block format (read by
// `SelectableTextLayout`), font, ink and letter spacing as a character format.

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include "TembraDesignSystem/SelectableText/SelectableTextStyle.h"

namespace TembraDesignSystem {

QTextBlockFormat selectableBlockFormat(const SelectableParagraphStyle& paragraph);
QTextCharFormat selectableCharFormat(const SelectableTextAttributes& attributes);
QColor selectableColor(const TokenColor& color);

}  // namespace TembraDesignSystem
