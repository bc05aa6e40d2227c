#include "TembraDesignSystem/SelectableText/SelectableTextStack.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"

namespace TembraDesignSystem {

SelectableTextBody::SelectableTextBody(QTextDocument* document, SelectableTextLayout* layout,
                                       QWidget* parent)
    : QWidget(parent), document_(document), layout_(layout), cursor_(document) {
    document_->setParent(this);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    QObject::connect(layout_, &QAbstractTextDocumentLayout::update, this,
                     [this](const QRectF&) { update(); });
    QObject::connect(layout_, &QAbstractTextDocumentLayout::documentSizeChanged, this,
                     [this](const QSizeF&) {
                         if (onLayout) {
                             onLayout();
                         }
                     });
}

void SelectableTextBody::setClaimsPointer(bool claims) {
    if (claims == claimsPointer_) {
        return;
    }
    claimsPointer_ = claims;
    setMouseTracking(claims);
    setCursor(claims ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void SelectableTextBody::setSelectable(bool selectable) {
    isSelectable_ = selectable;
    if (!selectable && cursor_.hasSelection()) {
        const QTextCursor before = cursor_;
        cursor_.clearSelection();
        selectionMayHaveChanged(before);
    }
}

void SelectableTextBody::setSelectionBackground(const QColor& color) {
    if (color == selectionBackground_) {
        return;
    }
    selectionBackground_ = color;
    if (cursor_.hasSelection()) {
        update();
    }
}

void SelectableTextBody::setSelection(int anchor, int position) {
    const int end = std::max(0, document_->characterCount() - 1);
    const QTextCursor before = cursor_;
    cursor_.setPosition(std::clamp(anchor, 0, end));
    cursor_.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    selectionMayHaveChanged(before);
}

void SelectableTextBody::selectAll() {
    if (!isSelectable_) {
        return;
    }
    const QTextCursor before = cursor_;
    cursor_.select(QTextCursor::Document);
    selectionMayHaveChanged(before);
}

QString SelectableTextBody::selectedText() const {
    QString text = cursor_.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void SelectableTextBody::copy() const {
    if (cursor_.hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

QMenu* SelectableTextBody::makeContextMenu(QWidget* parent) {
    if (menuPolicy == SelectableTextMenuPolicy::suppressed) {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    QAction* copyAction = menu->addAction(
        QString::fromStdString(Strings::localized(LocalizedKey{"selectableText.menu.copy", {}})),
        this, [this] { copy(); });
    copyAction->setEnabled(cursor_.hasSelection());
    QAction* selectAllAction =
        menu->addAction(QString::fromStdString(
                            Strings::localized(LocalizedKey{"selectableText.menu.selectAll", {}})),
                        this, [this] { selectAll(); });
    selectAllAction->setEnabled(isSelectable_ && document_->characterCount() > 1);
    return menu;
}

void SelectableTextBody::paintEvent(QPaintEvent* event) {
    // A measurement at another width may have been the last to lay the text.
    if (syncsContainerWidthToFrame && width() > 0 && document_->textWidth() != width()) {
        document_->setTextWidth(width());
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(textOrigin);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(event->rect()).translated(-textOrigin);
    context.palette = palette();
    if (cursor_.hasSelection()) {
        // Only the background: selected text keeps its own ink, marks and dimming included.
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor_;
        selection.format.setBackground(selectionBackground_);
        context.selections.append(selection);
    }
    layout_->draw(&painter, context);
}

void SelectableTextBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPass();
}

void SelectableTextBody::layoutPass() {
    // Exact comparison: the text is laid again only when the width really changed.
    if (syncsContainerWidthToFrame && width() > 0 && document_->textWidth() != width()) {
        document_->setTextWidth(width());
    }
    if (onLayout) {
        onLayout();
    }
}

void SelectableTextBody::moveCursor(int position, QTextCursor::MoveMode mode) {
    if (position < 0) {
        return;
    }
    const QTextCursor before = cursor_;
    cursor_.setPosition(position, mode);
    selectionMayHaveChanged(before);
}

void SelectableTextBody::selectionMayHaveChanged(const QTextCursor& before) {
    if (before.anchor() == cursor_.anchor() && before.position() == cursor_.position()) {
        return;
    }
    update();
    if (onSelectionChange) {
        onSelectionChange();
    }
}

void SelectableTextBody::mousePressEvent(QMouseEvent* event) {
    if (!isSelectable_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    const bool extends = event->modifiers().testFlag(Qt::ShiftModifier);
    moveCursor(layout_->hitTest(event->position() - textOrigin, Qt::FuzzyHit),
               extends ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
}

void SelectableTextBody::mouseMoveEvent(QMouseEvent* event) {
    if (!claimsPointer_) {
        event->ignore();
        return;
    }
    if (dragging_ && event->buttons().testFlag(Qt::LeftButton)) {
        moveCursor(layout_->hitTest(event->position() - textOrigin, Qt::FuzzyHit),
                   QTextCursor::KeepAnchor);
    }
}

void SelectableTextBody::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    event->ignore();
}

void SelectableTextBody::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!isSelectable_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int position = layout_->hitTest(event->position() - textOrigin, Qt::FuzzyHit);
    if (position < 0) {
        return;
    }
    const QTextCursor before = cursor_;
    cursor_.setPosition(position);
    cursor_.select(QTextCursor::WordUnderCursor);
    selectionMayHaveChanged(before);
}

void SelectableTextBody::enterEvent(QEnterEvent* event) {
    if (!claimsPointer_) {
        event->ignore();
        return;
    }
    QWidget::enterEvent(event);
}

void SelectableTextBody::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    event->ignore();
}

void SelectableTextBody::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    QMenu* menu = makeContextMenu(this);
    if (menu == nullptr) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Draws the knob over the visible area; it takes no input, so wheel and clicks reach the text.
class SelectableTextScrollArea::KnobOverlay : public QWidget {
  public:
    explicit KnobOverlay(SelectableTextScrollArea* area) : QWidget(area->viewport()), area_(area) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const auto& style = area_->knobStyle();
        if (!style) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const UI::Rect frame{0, 0, static_cast<double>(width()), static_cast<double>(height())};
        UI::ScrollKnob::paint(painter, frame, area_->body()->height(),
                              area_->verticalScrollBar()->value(), *style, std::nullopt);
    }

  private:
    SelectableTextScrollArea* area_;
};

SelectableTextScrollArea::SelectableTextScrollArea(SelectableTextBody* body, QWidget* parent)
    : QScrollArea(parent), body_(body) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(body_);
    body_->setAutoFillBackground(false);
    knob_ = new KnobOverlay(this);
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, knob_, [this](int) {
        knob_->update();
        if (onScroll) {
            onScroll();
        }
    });
    QObject::connect(body_->textLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                     [this](const QSizeF&) { fitBody(); });
}

void SelectableTextScrollArea::setKnobStyle(const std::optional<UI::ScrollKnobStyle>& style) {
    if (style == knobStyle_) {
        return;
    }
    knobStyle_ = style;
    knob_->update();
}

void SelectableTextScrollArea::fitBody() {
    if (fitting_) {
        return;
    }
    fitting_ = true;
    const int width = viewport()->width();
    QTextDocument* document = body_->document();
    const double container = width - 2 * body_->textOrigin.x();
    if (body_->containerTracksWidth && container > 0 && document->textWidth() != container) {
        document->setTextWidth(container);
    }
    // The insets scroll with the text, as content insets do.
    const int contentHeight = static_cast<int>(std::ceil(
        body_->textOrigin.y() + body_->textLayout()->documentSize().height() + body_->bottomInset));
    body_->resize(width, std::max(contentHeight, viewport()->height()));
    knob_->setGeometry(viewport()->rect());
    knob_->raise();
    knob_->update();
    fitting_ = false;
}

void SelectableTextScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitBody();
}

void SelectableTextScrollArea::wheelEvent(QWheelEvent* event) {
    if (onUserScroll) {
        onUserScroll();
    }
    QScrollArea::wheelEvent(event);
}

SelectableTextStack makeSelectableTextStack(SelectableTextSizing sizing) {
    auto* document = new QTextDocument();
    // Read-only: formats are laid without an undo stack.
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    auto* layout = new SelectableTextLayout(document);
    document->setDocumentLayout(layout);
    auto* body = new SelectableTextBody(document, layout);
    // No width until the window gives it one (a widget without a parent starts at 640 by 480).
    body->setGeometry(0, 0, 0, 0);

    SelectableTextStack stack;
    stack.body = body;
    stack.document = document;
    stack.layout = layout;
    stack.sizing = sizing;
    if (sizing == SelectableTextSizing::contentSized) {
        body->syncsContainerWidthToFrame = true;
        stack.root = body;
    } else {
        stack.scrollArea = new SelectableTextScrollArea(body);
        stack.scrollArea->setGeometry(0, 0, 0, 0);
        stack.root = stack.scrollArea;
    }
    return stack;
}

bool updateDocumentCursor(bool enabled, QScrollArea& scrollArea) {
    QWidget* viewport = scrollArea.viewport();
    const bool hasIBeam =
        viewport->testAttribute(Qt::WA_SetCursor) && viewport->cursor().shape() == Qt::IBeamCursor;
    if (hasIBeam == enabled) {
        return false;
    }
    if (enabled) {
        viewport->setCursor(Qt::IBeamCursor);
    } else {
        viewport->unsetCursor();
    }
    return true;
}

}  // namespace TembraDesignSystem
