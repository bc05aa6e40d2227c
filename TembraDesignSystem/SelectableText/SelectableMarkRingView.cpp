#include "TembraDesignSystem/SelectableText/SelectableMarkRingView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

SelectableMarkRingView::SelectableMarkRingView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

bool SelectableMarkRingView::setRects(std::vector<QRectF> rects) {
    if (rects == rects_) {
        return false;
    }
    rects_ = std::move(rects);
    update();
    return true;
}

bool SelectableMarkRingView::setColor(const QColor& color) {
    if (color == color_) {
        return false;
    }
    color_ = color;
    update();
    return true;
}

void SelectableMarkRingView::paintEvent(QPaintEvent*) {
    ++paintCount_;
    if (rects_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, strokeWidth));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& rect : rects_) {
        painter.drawRoundedRect(rect.adjusted(-outset, -outset, outset, outset), cornerRadius,
                                cornerRadius);
    }
}

void SelectableTextCoordinator::refreshMarkRing() {
    if (!stack_ || stack_->root.isNull()) {
        return;
    }
    if (!appliedInputs_ || appliedEmphasizedRanges_.empty()) {
        if (ringView_) {
            ringView_->setRects({});
        }
        return;
    }
    SelectableTextBody* body = stack_->body;
    if (!ringView_) {
        ringView_ = new SelectableMarkRingView(body);
        ringView_->setGeometry(body->rect());
        ringView_->show();
    }
    ringView_->raise();
    ringView_->setColor(UI::toQColor(toColor(appliedInputs_->style.markColors().second)));
    if (ringView_->geometry() != body->rect()) {
        ringView_->setGeometry(body->rect());
    }
    QTextDocument* document = stack_->document;
    const int storageLength = document->characterCount() - 1;
    std::vector<QRectF> rects;
    for (const auto& range : appliedEmphasizedRanges_) {
        if (range.location < 0 || range.location + range.length > storageLength) {
            continue;
        }
        const int end = range.location + range.length;
        stack_->layout->ensureLaidOut(range.location, end);
        // Hug the glyphs of the range's font, not the line box: extra line spacing stays out.
        std::optional<QFontMetricsF> metrics;
        if (range.location < storageLength) {
            QTextCursor at(document);
            at.setPosition(range.location + 1);
            metrics.emplace(at.charFormat().font());
        }
        for (const auto& segment : stack_->layout->lineSegments(range.location, end)) {
            QRectF rect = segment.rect;
            if (metrics && metrics->ascent() + metrics->descent() > 0) {
                rect = QRectF(rect.x(), segment.baseline - metrics->ascent(), rect.width(),
                              metrics->ascent() + metrics->descent());
            }
            rects.push_back(rect.translated(body->textOrigin));
        }
    }
    ringView_->setRects(std::move(rects));
}

SelectableMarkRingView* SelectableTextCoordinator::ringView() const {
    return ringView_.data();
}

void SelectableTextCoordinator::removeMarkRing() {
    if (ringView_) {
        ringView_->setParent(nullptr);
        delete ringView_.data();
    }
    ringView_.clear();
}

}  // namespace TembraDesignSystem
