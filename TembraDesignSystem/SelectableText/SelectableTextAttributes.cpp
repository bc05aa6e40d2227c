// Replacing the shown text and laying its attributes: the block styles are the document's own
// formats, written in one edit block so the layout sees one change; dimmed ranges and marks only
// colour the text, so they are drawn by the layout over the document and changing them lays
// nothing out again.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"
#include "TembraDesignSystem/SelectableText/SelectableTextFormats.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace selectable_text_attributes_detail {

constexpr double dimmedOpacity = 0.35;

void setFormats(QTextCursor& cursor, const SelectableUTF16Range& range,
                const SelectableTextAttributes& attributes) {
    cursor.setPosition(range.location);
    cursor.setPosition(range.location + range.length, QTextCursor::KeepAnchor);
    cursor.setBlockFormat(selectableBlockFormat(attributes.paragraph));
    cursor.setCharFormat(selectableCharFormat(attributes));
}

}  // namespace selectable_text_attributes_detail

QColor selectableColor(const TokenColor& color) {
    return UI::toQColor(toColor(color));
}

QTextBlockFormat selectableBlockFormat(const SelectableParagraphStyle& paragraph) {
    QTextBlockFormat format;
    format.setLeftMargin(paragraph.headIndent);
    format.setTextIndent(paragraph.firstLineHeadIndent - paragraph.headIndent);
    format.setTopMargin(paragraph.spacingBefore);
    format.setBottomMargin(paragraph.spacingAfter);
    if (paragraph.fixedLineHeight) {
        format.setLineHeight(*paragraph.fixedLineHeight, QTextBlockFormat::FixedHeight);
    } else if (paragraph.lineSpacing > 0) {
        format.setLineHeight(paragraph.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    }
    if (paragraph.tabStops) {
        QList<QTextOption::Tab> tabs;
        for (const double stop : *paragraph.tabStops) {
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        }
        format.setTabPositions(tabs);
    }
    if (paragraph.defaultTabInterval) {
        format.setProperty(SelectableTextLayout::defaultTabIntervalProperty,
                           *paragraph.defaultTabInterval);
    }
    return format;
}

QTextCharFormat selectableCharFormat(const SelectableTextAttributes& attributes) {
    QTextCharFormat format;
    format.setFont(UI::toQFont(attributes.font), QTextCharFormat::FontPropertiesAll);
    format.setForeground(selectableColor(attributes.foreground));
    if (attributes.kern) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(*attributes.kern);
    }
    return format;
}

void SelectableTextCoordinator::replaceText(const SelectableDocument& document) {
    positions_ = SelectableTextPositions(document.text);
    QTextCursor cursor(stack_->document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(positions_.text());
    cursor.endEditBlock();
    blockStarts_ = makeBlockStarts(positions_, document.blocks);
}

SelectableTextCoordinator::BlockStarts SelectableTextCoordinator::makeBlockStarts(
    const SelectableTextPositions& positions,
    const std::vector<SelectableDocument::Block>& blocks) {
    BlockStarts starts;
    for (const auto& block : blocks) {
        if (const auto offset = positions.utf16Offset(block.range.lowerBound)) {
            starts.insert_or_assign(*offset, block.id);
        }
    }
    return starts;
}

std::optional<SelectableUTF16Range> SelectableTextCoordinator::usableRange(
    const SelectableRange& range) const {
    const auto converted = positions_.utf16Range(range);
    const int storageLength = stack_->document->characterCount() - 1;
    if (!converted || converted->location + converted->length > storageLength) {
        return std::nullopt;
    }
    return converted;
}

void SelectableTextCoordinator::applyAttributes(const SelectableTextInputs& inputs) {
    using namespace selectable_text_attributes_detail;
    QTextDocument* document = stack_->document;
    const SelectableTextStyle& style = inputs.style;
    QTextCursor cursor(document);
    cursor.beginEditBlock();

    const int length = document->characterCount() - 1;
    setFormats(cursor, {0, length}, style.attributes(SelectableBlockStyle::body, false));
    const auto& blocks = inputs.document.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const bool isFirst = i == 0;
        if (!isFirst && blocks[i].style == SelectableBlockStyle::body) {
            continue;
        }
        if (const auto range = positions_.utf16Range(blocks[i].range)) {
            setFormats(cursor, *range, style.attributes(blocks[i].style, isFirst));
        }
    }

    cursor.endEditBlock();
    applyDecorations(inputs);
}

void SelectableTextCoordinator::applyDecorations(const SelectableTextInputs& inputs) {
    using namespace selectable_text_attributes_detail;
    const SelectableTextStyle& style = inputs.style;
    std::vector<SelectableTextLayout::Decoration> decorations;
    decorations.reserve(inputs.dimmedRanges.size() + inputs.marks.size());
    TokenColor dimmedInk = style.theme.palette.ink;
    dimmedInk.opacity *= dimmedOpacity;
    QTextCharFormat dimmed;
    dimmed.setForeground(selectableColor(dimmedInk));
    for (const auto& range : inputs.dimmedRanges) {
        if (const auto usable = usableRange(range)) {
            decorations.push_back({usable->location, usable->length, dimmed});
        }
    }
    // After the dimmed ranges, so a dimmed word that is also marked shows the mark.
    const auto [markFill, markInk] = style.markColors();
    QTextCharFormat mark;
    mark.setBackground(selectableColor(markFill));
    mark.setForeground(selectableColor(markInk));
    for (const auto& range : inputs.marks) {
        if (const auto usable = usableRange(range)) {
            decorations.push_back({usable->location, usable->length, mark});
        }
    }
    stack_->layout->setDecorations(std::move(decorations));
    appliedEmphasizedRanges_.clear();
    for (const auto& range : inputs.emphasizedMarks) {
        if (const auto usable = usableRange(range)) {
            appliedEmphasizedRanges_.push_back(*usable);
        }
    }
    stack_->body->setSelectionBackground(selectableColor(style.theme.palette.accentSoft));
}

}  // namespace TembraDesignSystem
