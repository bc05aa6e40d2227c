#include "TembraDesignSystem/Controls/EditableTitle.h"

#include <QKeyEvent>
#include <QPalette>
#include <cmath>

#include "Platform/Async/Actor.h"
#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/Components/FocusDismiss.h"
#include "TembraDesignSystem/Controls/BoundLineEdit.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace EditableTitleDetail {

constexpr double saveButtonSide = 28;

// The title's line edit: Return submits; Escape cancels and is always taken, so it never reaches
// an outer handler even once the field has settled.
class TitleLineEdit final : public BoundLineEdit {
  public:
    explicit TitleLineEdit(QWidget* parent) : BoundLineEdit(parent) {
        setObjectName("editableTitleInput");
        connect(this, &QLineEdit::returnPressed, this, [this] {
            if (onSubmit)
                onSubmit();
        });
    }
    std::function<void()> onSubmit;
    std::function<void()> onEscape;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            if (onEscape)
                onEscape();
            event->accept();
            return;
        }
        BoundLineEdit::keyPressEvent(event);
    }
};

std::string text(const std::string& key) {
    return Strings::localized(LocalizedKey{key, {}});
}

}  // namespace EditableTitleDetail

UI::View EditableTitleField::body(UI::Context& context) const {
    namespace D = EditableTitleDetail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    const auto settled = context.state<bool>("settled", false);
    const auto saveHovering = context.state<bool>("saveHovering", false);
    const auto focused = context.state<bool>("focused", false);
    // The caret is in the input from the first showing.
    const auto askedFocus = context.state<bool>("askedFocus", false);

    const auto commitAction = onCommit;
    const auto cancelAction = onCancel;
    const auto commit = [settled, commitAction] {
        if (settled.get())
            return;
        settled.set(true);
        if (commitAction)
            commitAction();
    };
    const auto cancel = [settled, cancelAction] {
        if (settled.get())
            return;
        settled.set(true);
        if (cancelAction)
            cancelAction();
    };
    const bool blurCommits = commitsOnBlur;
    const auto focusChanged = [focused, settled, commit, cancel, blurCommits](bool isFocused) {
        focused.set(isFocused);
        if (isFocused || settled.get())
            return;
        if (blurCommits) {
            commit();
            return;
        }
        // One main-loop turn later, so a save click that took the focus away commits first.
        Async::MainActor::executor().post([cancel] { cancel(); });
    };

    const std::string current = text.get();
    const auto binding = text;
    const bool wantsFocus = focused.get() || !askedFocus.get();
    const UI::Font inputFont = font;
    const UI::Color ink = toColor(palette.ink);
    const std::string fieldLabel = D::text(fieldLabelKey);
    UI::PlatformViewRecipe recipe;
    recipe.make = [](QWidget* parent) -> QWidget* { return new D::TitleLineEdit(parent); };
    recipe.update = [=](QWidget* widget) {
        auto* edit = static_cast<D::TitleLineEdit*>(widget);
        edit->onEdit = binding.set;
        edit->onFocus = focusChanged;
        edit->onSubmit = commit;
        edit->onEscape = cancel;
        if (edit->text().toStdString() != current)
            edit->setText(QString::fromStdString(current));
        edit->setFont(UI::toQFont(inputFont));
        edit->setAccessibleName(QString::fromStdString(fieldLabel));
        QPalette colors = edit->palette();
        colors.setColor(QPalette::Text, UI::toQColor(ink));
        colors.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(colors);
        if (wantsFocus && !edit->hasFocus()) {
            askedFocus.set(true);
            edit->setFocus(Qt::OtherFocusReason);
        }
    };
    const double lineHeight = UI::measureText("Ag", font, std::nullopt, std::nullopt).height;
    UI::View input = UI::PlatformView(recipe, [lineHeight](UI::ProposedSize p) {
                         const double width = p.width && !std::isinf(*p.width) ? *p.width : 240;
                         return UI::Size{width, lineHeight + 4};
                     }).tag("editableTitleInput");

    const UI::ShapeOutline saveShape{UI::ShapeKind::roundedRectangle, 4, nullptr, 0};
    UI::View saveLabel =
        UI::View(TembraIcon(IconName::check, 18, 1.9))
            .foregroundColor(toColor(palette.accent))
            .frame(D::saveButtonSide, D::saveButtonSide)
            .background(
                UI::Fill(toColor(saveHovering.get() ? palette.accentSoft : TokenColor::clear())))
            .clipShape(saveShape)
            .onHover([saveHovering](bool inside) { saveHovering.set(inside); });
    UI::View save =
        UI::View(PlainButton(saveLabel, commit, D::text(saveLabelKey))).tag("editableTitleSave");

    const UI::ShapeOutline boxShape{UI::ShapeKind::roundedRectangle, 8, nullptr, 0};
    UI::View field = UI::HStack(UI::VerticalAlignment::center, 8, {input, save})
                         .padding(UI::EdgeInsets{8, 12, 8, 12})
                         .background(UI::ShapeView(boxShape, toColor(palette.accentSoft),
                                                   toColor(palette.accentLine), 1.5, true))
                         .tag("editableTitleField");
    return focusDismissOnOutsideClick(field, focused);
}

UI::View EditableTitle::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto editing = context.state<bool>("editing", startsEditing);
    const auto draft = context.state<std::string>("draft", startsEditing ? title : "");
    const auto hovering = context.state<bool>("hovering", false);

    if (editing.get()) {
        const auto forward = onCommit;
        const std::string original = title;
        return EditableTitleField(
            draft, font, fieldLabelKey, saveLabelKey, true,
            [editing, draft, forward] {
                editing.set(false);
                if (forward)
                    forward(draft.get());
            },
            [editing, draft, original] {
                editing.set(false);
                draft.set(original);
            });
    }

    UI::Font titleFont = font;
    if (tracking)
        titleFont.tracking = tracking->value * tracking->size;
    std::optional<UI::View> pencil;
    if (hovering.get()) {
        pencil = UI::View(TembraIcon(IconName::pencil, 18, 1.5))
                     .foregroundColor(toColor(theme.palette.inkTertiary))
                     .accessibility(UI::AccessibilityInfo{std::nullopt, true})
                     .tag("editableTitlePencil");
    }
    const std::string seed = title;
    return UI::HStack(UI::VerticalAlignment::center, 8,
                      {UI::Text(title)
                           .font(titleFont)
                           .foregroundColor(toColor(theme.palette.ink))
                           .tag("editableTitleText"),
                       UI::Transitioning(pencil, UI::ViewTransition::fade())})
        .animation(tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, theme.reduceMotion),
                   hovering.get() ? 1 : 0)
        .contentShape(UI::ShapeOutline{})
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .onTapGesture([draft, editing, seed] {
            draft.set(seed);
            editing.set(true);
        })
        .accessibility(UI::AccessibilityInfo{title, false, true})
        .help(Strings::localized(LocalizedKey{renameHintKey, {}}))
        .tag("editableTitle");
}

}  // namespace TembraDesignSystem
