#pragma once

// The Qt objects behind one selectable text: a read-only `QTextDocument` laid out by
// `SelectableTextLayout`, the viewer widget that draws it and lets the user select and copy, and,
// when the text scrolls on its own, the scroll area around the viewer.

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QTextCursor>
#include <QWidget>
#include <functional>
#include <optional>

#include "Platform/UI/ScrollKnob.h"
#include "TembraDesignSystem/SelectableText/SelectableTextInputs.h"

class QMenu;
class QTextDocument;

namespace TembraDesignSystem {

class SelectableTextLayout;

enum class SelectableTextSizing {
    viewportScrolling,  // scrolls inside a scroll area of its own that fills the space given
    contentSized,       // exactly as tall as the laid-out text, for an outer scroll area
};

// The viewer: reads, selects and copies, never edits.
class SelectableTextBody : public QWidget {
  public:
    SelectableTextBody(QTextDocument* document, SelectableTextLayout* layout,
                       QWidget* parent = nullptr);

    // Called after every layout pass of the body (a resize, or a new document height).
    std::function<void()> onLayout;
    // Called after every change of the selection, by the user or by the program.
    std::function<void()> onSelectionChange;
    SelectableTextMenuPolicy menuPolicy = SelectableTextMenuPolicy::native;
    // Keeps the document's text width equal to the body's width (the content-sized text).
    bool syncsContainerWidthToFrame = false;
    // Where the text container's top-left corner sits in the body, in points: the horizontal
    // inset, and the top inset of a scrolling text (the room above the first line).
    QPointF textOrigin;
    double bottomInset = 0;  // points of room below the last line of a scrolling text
    // A scrolling text's container is as wide as the visible area less the horizontal insets;
    // false leaves the width to whoever caps it.
    bool containerTracksWidth = true;

    QTextDocument* document() const { return document_; }
    SelectableTextLayout* textLayout() const { return layout_; }

    // Whether the body takes the pointer: an I-beam and mouse moves while true; an arrow and
    // mouse moves left to the widgets behind while false.
    bool claimsPointer() const { return claimsPointer_; }
    void setClaimsPointer(bool claims);
    bool isSelectable() const { return isSelectable_; }
    // A text that cannot be selected drops its selection.
    void setSelectable(bool selectable);
    QColor selectionBackground() const { return selectionBackground_; }
    void setSelectionBackground(const QColor& color);

    const QTextCursor& textCursor() const { return cursor_; }
    // Positions are UTF-16 offsets of the document's text.
    void setSelection(int anchor, int position);
    void selectAll();
    // The selected text with paragraph breaks as line feeds.
    QString selectedText() const;
    void copy() const;
    // The context menu a secondary click shows, owned by the caller; none when suppressed.
    QMenu* makeContextMenu(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    friend class SelectableTextScrollArea;
    void layoutPass();
    void moveCursor(int position, QTextCursor::MoveMode mode);
    void selectionMayHaveChanged(const QTextCursor& before);

    QTextDocument* document_;
    SelectableTextLayout* layout_;
    QTextCursor cursor_;
    QColor selectionBackground_;
    bool claimsPointer_ = true;
    bool isSelectable_ = true;
    bool dragging_ = false;
};

// The scroll area of a scrolling text: no frame, no background, and the knob look in place of a
// scroll bar. The body is as wide as the visible area and at least as tall.
class SelectableTextScrollArea : public QScrollArea {
  public:
    explicit SelectableTextScrollArea(SelectableTextBody* body, QWidget* parent = nullptr);

    SelectableTextBody* body() const { return body_; }
    // None draws no knob.
    void setKnobStyle(const std::optional<UI::ScrollKnobStyle>& style);
    const std::optional<UI::ScrollKnobStyle>& knobStyle() const { return knobStyle_; }
    // Sizes the body and the document to the visible width.
    void fitBody();
    // Called after every change of the scroll offset, whoever made it.
    std::function<void()> onScroll;
    // Called when the user starts scrolling (the wheel), before the offset moves.
    std::function<void()> onUserScroll;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    class KnobOverlay;
    SelectableTextBody* body_;
    KnobOverlay* knob_;
    std::optional<UI::ScrollKnobStyle> knobStyle_;
    bool fitting_ = false;
};

// Every object of one selectable text. The root owns the rest; once the root is placed in a
// window its parent owns it, until then whoever made the stack does.
struct SelectableTextStack {
    QPointer<QWidget> root;  // the scroll area (viewportScrolling) or the body (contentSized)
    SelectableTextBody* body = nullptr;
    SelectableTextScrollArea* scrollArea = nullptr;  // none in contentSized
    QTextDocument* document = nullptr;               // owned by the body
    SelectableTextLayout* layout = nullptr;          // owned by the document
    SelectableTextSizing sizing = SelectableTextSizing::viewportScrolling;
};

SelectableTextStack makeSelectableTextStack(SelectableTextSizing sizing);

// The cursor over a scroll area's document: the I-beam when enabled, the arrow otherwise. Returns
// whether it changed anything (the same value twice changes it once).
bool updateDocumentCursor(bool enabled, QScrollArea& scrollArea);

}  // namespace TembraDesignSystem
