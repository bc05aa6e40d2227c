#pragma once

#include <QFocusEvent>
#include <QLineEdit>
#include <functional>
#include <string>

namespace TembraDesignSystem {

// A frameless, see-through line edit that reports edits and focus changes to its field's bindings;
// the hosted inputs of the text, secure and code fields are built on it.
class BoundLineEdit : public QLineEdit {
  public:
    explicit BoundLineEdit(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        connect(this, &QLineEdit::textEdited, this, [this](const QString& value) {
            if (onEdit) {
                onEdit(value.toStdString());
            }
        });
    }
    std::function<void(std::string)> onEdit;
    std::function<void(bool)> onFocus;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (onFocus) {
            onFocus(true);
        }
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (onFocus) {
            onFocus(false);
        }
    }
};

}  // namespace TembraDesignSystem
