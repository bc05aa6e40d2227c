#include "TembraDesignSystem/Controls/TembraTextEditor.h"

#include <QFocusEvent>
#include <QPlainTextEdit>
#include <functional>

#include <cmath>

#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/Components/FocusDismiss.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace text_editor_detail {

// A frameless, see-through plain-text edit that reports edits and focus to the editor's bindings.
class BoundPlainTextEdit final : public QPlainTextEdit {
  public:
    explicit BoundPlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        setObjectName("tembraTextEditor");
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (onEdit && !applying) {
                onEdit(toPlainText().toStdString());
            }
        });
    }
    std::function<void(std::string)> onEdit;
    std::function<void(bool)> onFocus;
    bool applying = false;  // set while the view writes the binding's value in

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        if (onFocus)
            onFocus(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        if (onFocus)
            onFocus(false);
    }
};

}  // namespace text_editor_detail

UI::View TembraTextEditor::body(UI::Context& context) const {
    using text_editor_detail::BoundPlainTextEdit;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto focused = context.state<bool>("focused", false);
    const std::string current = text.get();
    const bool isFocused = focused.get();
    const std::string hint = placeholder ? Strings::localized(*placeholder) : std::string();
    const UI::Font font = theme.font(13, TembraWeight::regular);
    const UI::Color ink = toColor(theme.palette.ink);
    const auto binding = text;

    UI::PlatformViewRecipe recipe;
    recipe.make = [](QWidget* parent) -> QWidget* { return new BoundPlainTextEdit(parent); };
    recipe.update = [=](QWidget* widget) {
        auto* edit = static_cast<BoundPlainTextEdit*>(widget);
        edit->onEdit = binding.set;
        edit->onFocus = focused.set;
        if (edit->toPlainText().toStdString() != current) {
            edit->applying = true;
            edit->setPlainText(QString::fromStdString(current));
            edit->applying = false;
        }
        edit->setFont(UI::toQFont(font));
        edit->setAccessibleDescription(QString::fromStdString(hint));
        QPalette colors = edit->palette();
        colors.setColor(QPalette::Text, UI::toQColor(ink));
        colors.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(colors);
        if (isFocused && !edit->hasFocus()) {
            edit->setFocus(Qt::OtherFocusReason);
        } else if (!isFocused && edit->hasFocus()) {
            edit->clearFocus();
        }
    };
    auto live = UI::PlatformView(recipe, [](UI::ProposedSize p) {
                    const double width = p.width && !std::isinf(*p.width) ? *p.width : 160;
                    const double height = p.height && !std::isinf(*p.height) ? *p.height : 0;
                    return UI::Size{width, height};
                }).tag("textEditorInput");

    // The hint lies behind the live editor as its background, there in every state (empty
    // without a hint), so the first typed character keeps the live editor's identity, and with it
    // its widget, caret and focus.
    UI::View hintLayer;
    // Spaces and line breaks are text: only a truly empty text shows the hint.
    if (placeholder && current.empty()) {
        hintLayer = UI::Text(hint)
                        .font(font)
                        .foregroundColor(toColor(theme.palette.inkGhost))
                        .allowsHitTesting(false)
                        .accessibility(UI::AccessibilityInfo{std::nullopt, true})
                        .tag("textEditorPlaceholder");
    }
    auto area = live.background(hintLayer, UI::Alignment::topLeading())
                    .frame(UI::FlexFrame{.maxWidth = 1e9,
                                         .minHeight = minHeight,
                                         .maxHeight = 1e9,
                                         .alignment = UI::Alignment::topLeading()});
    return focusDismissOnOutsideClick(
               UI::View(InputChrome(area, isFocused, false, false, InputSize::md)), focused)
        .tag("textEditor");
}

}  // namespace TembraDesignSystem
