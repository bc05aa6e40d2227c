#pragma once

// The outline of emphasised marks: a see-through layer over the text body that strokes a small
// rounded rectangle around each line segment of each emphasised range. It never takes the
// pointer, so clicks and drags reach the text underneath.

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <vector>

namespace TembraDesignSystem {

class SelectableMarkRingView final : public QWidget {
  public:
    static constexpr double outset = 1;        // points around each rectangle
    static constexpr double cornerRadius = 3;  // points
    static constexpr double strokeWidth = 2;   // points

    explicit SelectableMarkRingView(QWidget* parent);

    const std::vector<QRectF>& rects() const { return rects_; }
    // Repaints only when the list changed; returns whether it did.
    bool setRects(std::vector<QRectF> rects);
    const QColor& color() const { return color_; }
    bool setColor(const QColor& color);
    // Paints so far, for checks that an unchanged refresh draws nothing.
    long long paintCount() const { return paintCount_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<QRectF> rects_;
    QColor color_ = Qt::transparent;
    long long paintCount_ = 0;
};

}  // namespace TembraDesignSystem
