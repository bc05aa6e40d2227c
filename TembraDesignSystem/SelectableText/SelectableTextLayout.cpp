#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace TembraDesignSystem {

namespace selectable_text_layout_detail {

// Lines of a text without a width never wrap.
constexpr double unboundedLineWidth = 1e7;

}  // namespace selectable_text_layout_detail

SelectableTextLayout::SelectableTextLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document) {}

void SelectableTextLayout::setDecorations(std::vector<Decoration> decorations) {
    decorations_ = std::move(decorations);
    emit update();
}

void SelectableTextLayout::layBlock(const QTextBlock& block) {
    using namespace selectable_text_layout_detail;
    QTextLayout* layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (format.hasProperty(QTextFormat::LayoutDirection)) {
        option.setTextDirection(format.layoutDirection());
    }
    const auto tabs = format.tabPositions();
    if (format.hasProperty(defaultTabIntervalProperty)) {
        option.setTabStopDistance(format.doubleProperty(defaultTabIntervalProperty));
    }
    layout->setTextOption(option);

    const double width = document()->textWidth();
    const bool rightToLeft = option.textDirection() == Qt::RightToLeft;
    const auto type = static_cast<QTextBlockFormat::LineHeightTypes>(format.lineHeightType());
    double y = 0;
    bool first = true;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // The head indent lies on the leading side; the first line's own indent is relative to
        // it and may be negative (list items hang their marker out).
        const double leading = format.leftMargin() + (first ? format.textIndent() : 0);
        const double trailing = format.rightMargin();
        const double available =
            width > 0 ? std::max(0.0, width - leading - trailing) : unboundedLineWidth;
        if (!tabs.isEmpty()) {
            // Tab stops count from the text's leading edge, Qt's from the start of each line.
            QList<QTextOption::Tab> fromLineStart = tabs;
            for (auto& tab : fromLineStart) {
                tab.position = std::max(0.0, tab.position - leading);
            }
            option.setTabs(fromLineStart);
            layout->setTextOption(option);
        }
        line.setLineWidth(available);
        const double x = rightToLeft ? trailing : leading;
        const double natural = line.height();
        if (type == QTextBlockFormat::FixedHeight) {
            // The glyphs stand at the bottom of a taller box, as the extra height goes above them.
            const double box = format.lineHeight();
            line.setPosition(QPointF(x, y + box - natural));
            y += box;
        } else {
            line.setPosition(QPointF(x, y));
            y += natural + (type == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : 0);
        }
        first = false;
    }
    layout->endLayout();
    ++blocksLaidOut_;
}

void SelectableTextLayout::placeBlocks() {
    QTextDocument* doc = document();
    boxes_.assign(static_cast<std::size_t>(doc->blockCount()), BlockBox{});
    const double width = doc->textWidth();
    double top = 0;
    double widest = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (layout->lineCount() == 0) {
            layBlock(block);
        }
        const QTextBlockFormat format = block.blockFormat();
        layout->setPosition(QPointF(0, top + format.topMargin()));
        double lines = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            widest = std::max(widest, line.x() + line.naturalTextWidth());
            lines = line.y() + line.height();
        }
        const auto type = static_cast<QTextBlockFormat::LineHeightTypes>(format.lineHeightType());
        if (layout->lineCount() > 0) {
            if (type == QTextBlockFormat::FixedHeight) {
                // The last box ends a fixed height below where it starts, whatever the glyphs.
                const QTextLine last = layout->lineAt(layout->lineCount() - 1);
                lines = last.y() + last.height();
            } else if (type == QTextBlockFormat::LineDistanceHeight) {
                lines += format.lineHeight();
            }
        }
        const double height = format.topMargin() + lines + format.bottomMargin();
        boxes_[static_cast<std::size_t>(block.blockNumber())] = {top, height};
        top += height;
    }
    const QSizeF size(width > 0 ? width : widest, top);
    if (size != size_) {
        size_ = size;
        emit documentSizeChanged(size_);
    }
}

void SelectableTextLayout::documentChanged(int from, int, int charsAdded) {
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(from);
    QTextBlock last = doc->findBlock(std::max(0, from + charsAdded));
    if (!last.isValid()) {
        last = doc->lastBlock();
    }
    for (; block.isValid(); block = block.next()) {
        layBlock(block);
        if (block == last) {
            break;
        }
    }
    placeBlocks();
    emit update();
}

int SelectableTextLayout::blockIndexAt(double y) const {
    const auto after = std::upper_bound(boxes_.begin(), boxes_.end(), y,
                                        [](double v, const BlockBox& box) { return v < box.top; });
    return std::max(0, static_cast<int>(after - boxes_.begin()) - 1);
}

void SelectableTextLayout::draw(QPainter* painter, const PaintContext& context) {
    if (boxes_.empty()) {
        return;
    }
    const QRectF clip = context.clip;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    QTextBlock block = document()->findBlockByNumber(clip.isValid() ? blockIndexAt(clip.top()) : 0);
    for (; block.isValid(); block = block.next()) {
        const BlockBox& box = boxes_[static_cast<std::size_t>(block.blockNumber())];
        if (clip.isValid() && box.top > clip.bottom()) {
            break;
        }
        const int start = block.position();
        const int end = start + block.length();
        QList<QTextLayout::FormatRange> selections;
        const auto clipped = [&](int from, int to, const QTextCharFormat& format) {
            from = std::max(from, start);
            to = std::min(to, end);
            if (to > from) {
                selections.append({from - start, to - from, format});
            }
        };
        for (const auto& decoration : decorations_) {
            clipped(decoration.start, decoration.start + decoration.length, decoration.format);
        }
        for (const auto& selection : context.selections) {
            const int from = selection.cursor.selectionStart();
            const int to = selection.cursor.selectionEnd();
            clipped(from, to, selection.format);
            // A selection sets what its format holds over the decorations' colours, not over the
            // document's own: the decorated parts are drawn once more with both.
            for (const auto& decoration : decorations_) {
                QTextCharFormat both = decoration.format;
                both.merge(selection.format);
                clipped(std::max(from, decoration.start),
                        std::min(to, decoration.start + decoration.length), both);
            }
        }
        block.layout()->draw(painter, QPointF(), selections, clip);
    }
    painter->restore();
}

int SelectableTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    if (boxes_.empty()) {
        return -1;
    }
    const QTextBlock block = document()->findBlockByNumber(blockIndexAt(point.y()));
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || layout->lineCount() == 0) {
        return accuracy == Qt::FuzzyHit ? block.position() : -1;
    }
    const QPointF local = point - layout->position();
    int index = 0;
    // A line's box ends with its glyphs; the room above them (a fixed line height) is its own.
    while (index + 1 < layout->lineCount()) {
        const QTextLine line = layout->lineAt(index);
        if (local.y() < line.y() + line.height()) {
            break;
        }
        ++index;
    }
    const QTextLine line = layout->lineAt(index);
    if (accuracy == Qt::ExactHit) {
        const QRectF glyphs(line.x(), line.y(), line.naturalTextWidth(), line.height());
        if (!glyphs.contains(local)) {
            return -1;
        }
    }
    return block.position() + line.xToCursor(local.x());
}

QSizeF SelectableTextLayout::documentSize() const {
    return size_;
}

QRectF SelectableTextLayout::frameBoundingRect(QTextFrame*) const {
    return QRectF(QPointF(0, 0), size_);
}

QRectF SelectableTextLayout::blockBoundingRect(const QTextBlock& block) const {
    const int number = block.blockNumber();
    if (!block.isValid() || number < 0 || static_cast<std::size_t>(number) >= boxes_.size()) {
        return {};
    }
    const BlockBox& box = boxes_[static_cast<std::size_t>(number)];
    return QRectF(0, box.top, size_.width(), box.height);
}

std::vector<QRectF> SelectableTextLayout::segmentRects(int from, int to) const {
    std::vector<QRectF> rects;
    if (to <= from) {
        return rects;
    }
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        const int start = block.position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = start + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int s = std::max(from, lineStart);
            const int e = std::min(to, lineEnd);
            if (e <= s) {
                continue;
            }
            const double x1 = line.cursorToX(s - start);
            const double x2 = line.cursorToX(e - start);
            rects.emplace_back(layout->position().x() + std::min(x1, x2),
                               layout->position().y() + line.y(), std::abs(x2 - x1), line.height());
        }
    }
    return rects;
}

std::vector<SelectableTextLayout::LineSegment> SelectableTextLayout::lineSegments(int from,
                                                                                  int to) const {
    std::vector<LineSegment> segments;
    if (to <= from) {
        return segments;
    }
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        const int start = block.position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = start + line.textStart();
            const int s = std::max(from, lineStart);
            const int e = std::min(to, lineStart + line.textLength());
            if (e <= s) {
                continue;
            }
            const double x1 = line.cursorToX(s - start);
            const double x2 = line.cursorToX(e - start);
            const double top = layout->position().y() + line.y();
            segments.push_back({QRectF(layout->position().x() + std::min(x1, x2), top,
                                       std::abs(x2 - x1), line.height()),
                                top + line.ascent()});
        }
    }
    return segments;
}

std::optional<QRectF> SelectableTextLayout::firstLineRect(int position) const {
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || block.layout()->lineCount() == 0) {
        return std::nullopt;
    }
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineAt(0);
    const double width = document()->textWidth() > 0 ? document()->textWidth() : size_.width();
    // From the top of the paragraph's box (its space before included, as a scroll to the block
    // shows it) to the bottom of the first line.
    const double top = blockBoundingRect(block).top();
    const double bottom = layout->position().y() + line.y() + line.height();
    return QRectF(layout->position().x(), top, width, std::max(0.0, bottom - top));
}

int SelectableTextLayout::ensureLaidOut(int from, int to) {
    int laid = 0;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        if (block.layout()->lineCount() == 0) {
            layBlock(block);
            ++laid;
        }
    }
    if (laid > 0) {
        placeBlocks();
        emit update();
    }
    return laid;
}

}  // namespace TembraDesignSystem
