#pragma once

// The document layout of the selectable text: lays each block's lines from its block format
// (indents, space before and after, fixed line heights or extra line spacing, tab stops) and
// draws them with the paint context's selections, whose formats set only what they hold, so a
// selection can change the background and leave the ink alone.
//
// Kept apart from the viewer widget so an editable text can stand on the same layout and the
// same geometry queries.

#include <QAbstractTextDocumentLayout>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextFormat>
#include <optional>
#include <vector>

namespace TembraDesignSystem {

class SelectableTextLayout : public QAbstractTextDocumentLayout {
  public:
    // Block format property: the distance between default tab stops, in points (double).
    static constexpr int defaultTabIntervalProperty = QTextFormat::UserProperty + 1;

    // Colours drawn over a range of the text (UTF-16 positions) without touching the document:
    // changing them lays nothing out again. Later decorations are drawn over earlier ones, and
    // the paint context's selections over all of them.
    struct Decoration {
        int start = 0;
        int length = 0;
        QTextCharFormat format;  // colours only: anything that changes metrics is not laid out
    };

    explicit SelectableTextLayout(QTextDocument* document);

    void setDecorations(std::vector<Decoration> decorations);
    const std::vector<Decoration>& decorations() const { return decorations_; }

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    // Including the space before and after the block.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Rectangles of the lines a position range covers, one per line, from the first selected
    // character to the last on each line; empty when the range is empty or outside the text.
    std::vector<QRectF> segmentRects(int from, int to) const;
    // One line's share of a range: its rectangle (as `segmentRects`) and the y of its baseline.
    struct LineSegment {
        QRectF rect;
        double baseline = 0;
    };
    std::vector<LineSegment> lineSegments(int from, int to) const;
    // The first line of the paragraph holding `position`, with the paragraph's space before it:
    // the container's width; none outside the text or before the paragraph is laid out.
    std::optional<QRectF> firstLineRect(int position) const;
    // Lays out the paragraphs of a position range that have no lines yet; returns how many.
    int ensureLaidOut(int from, int to);
    // How many blocks were laid out since the layout was made (a block laid again counts again).
    long long blocksLaidOut() const { return blocksLaidOut_; }

  protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

  private:
    struct BlockBox {
        double top = 0;     // of the space before the block
        double height = 0;  // space before + lines + space after
    };

    void layBlock(const QTextBlock& block);
    void placeBlocks();
    int blockIndexAt(double y) const;

    std::vector<BlockBox> boxes_;  // by block number
    std::vector<Decoration> decorations_;
    QSizeF size_;
    long long blocksLaidOut_ = 0;
};

}  // namespace TembraDesignSystem
