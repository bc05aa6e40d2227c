#include "TembraDesignSystem/Controls/TembraSecureField.h"

#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPalette>
#include <cmath>

#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/Components/FocusDismiss.h"
#include "TembraDesignSystem/Controls/BoundLineEdit.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

using FieldIdentity = TembraSecureField::FieldIdentity;

// One of the two inner entries: reports edits and focus changes to the field.
class SecureFieldLineEdit final : public BoundLineEdit {
  public:
    SecureFieldLineEdit(QWidget* parent, bool masked) : BoundLineEdit(parent) {
        setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        setObjectName(masked ? "secureMasked" : "securePlain");
    }

    // The hidden twin stays in the tree, fully transparent, and takes no clicks.
    void setShown(bool shown) {
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        if (shown) {
            setGraphicsEffect(nullptr);
            return;
        }
        if (graphicsEffect() == nullptr) {
            auto* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(0);
            setGraphicsEffect(effect);
        }
    }
};

struct SecureEntryLook {
    UI::Font font;
    UI::Color ink;
    UI::Color ghost;
    std::string placeholder;
};

UI::View secureEntry(FieldIdentity identity, bool shown, const UI::Binding<std::string>& text,
                     const UI::Binding<std::optional<FieldIdentity>>& focusedField,
                     const SecureEntryLook& look) {
    const bool masked = identity == FieldIdentity::masked;
    const std::string current = text.get();
    const bool wantsFocus = focusedField.get() == identity;
    UI::PlatformViewRecipe recipe;
    recipe.make = [masked](QWidget* parent) -> QWidget* {
        return new SecureFieldLineEdit(parent, masked);
    };
    recipe.update = [=](QWidget* widget) {
        auto* edit = static_cast<SecureFieldLineEdit*>(widget);
        edit->onEdit = text.set;
        // Losing the focus clears the field's record only while it still names this entry: a
        // reveal has already moved it to the twin.
        edit->onFocus = [focusedField, identity](bool focused) {
            if (focused) {
                focusedField.set(identity);
            } else if (focusedField.get() == identity) {
                focusedField.set(std::nullopt);
            }
        };
        if (edit->text().toStdString() != current) {
            edit->setText(QString::fromStdString(current));
        }
        edit->setPlaceholderText(QString::fromStdString(look.placeholder));
        edit->setFont(UI::toQFont(look.font));
        QPalette colors = edit->palette();
        colors.setColor(QPalette::Text, UI::toQColor(look.ink));
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::PlaceholderText, UI::toQColor(look.ghost));
        edit->setPalette(colors);
        edit->setShown(shown);
        if (wantsFocus && !edit->hasFocus()) {
            edit->setFocus(Qt::OtherFocusReason);
        } else if (!wantsFocus && edit->hasFocus()) {
            edit->clearFocus();
        }
    };
    const double lineHeight = UI::measureText("Ag", look.font, std::nullopt, std::nullopt).height;
    return UI::PlatformView(recipe,
                            [lineHeight](UI::ProposedSize p) {
                                const double width =
                                    p.width && !std::isinf(*p.width) ? *p.width : 160;
                                return UI::Size{width, lineHeight + 4};
                            })
        .opacity(shown ? 1 : 0)
        .allowsHitTesting(shown)
        .accessibility(UI::AccessibilityInfo{std::nullopt, !shown})
        .tag(masked ? "secureMasked" : "securePlain");
}

}  // namespace

UI::View TembraSecureField::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    auto focusedField = context.state<std::optional<FieldIdentity>>("focusedField", std::nullopt);
    auto revealed = context.state<bool>("revealed", false);
    const bool isRevealed = showsReveal && revealed.get();
    const SecureEntryLook look{
        theme.font(inputChromeMetrics(InputSize::md).textSize, TembraWeight::regular),
        toColor(palette.ink), toColor(palette.inkGhost), placeholder.resolved()};

    std::vector<UI::View> entries{
        secureEntry(FieldIdentity::masked, !isRevealed, text, focusedField, look)};
    if (showsReveal) {
        entries.push_back(secureEntry(FieldIdentity::plain, isRevealed, text, focusedField, look));
    }
    std::vector<UI::View> row;
    if (icon) {
        row.push_back(UI::View(TembraIcon(*icon, 16, 1.5))
                          .foregroundColor(toColor(palette.inkTertiary))
                          .tag("fieldIcon"));
    }
    row.push_back(UI::ZStack(UI::Alignment::center(), std::move(entries)));
    if (showsReveal) {
        auto toggle = [focusedField, revealed] {
            const bool hadFocus = focusedField.get().has_value();
            const bool nowRevealed = !revealed.get();
            revealed.set(nowRevealed);
            if (hadFocus) {
                focusedField.set(nowRevealed ? FieldIdentity::plain : FieldIdentity::masked);
            }
        };
        auto glyph = UI::View(TembraIcon(isRevealed ? IconName::eyeoff : IconName::eye, 16, 1.5))
                         .foregroundColor(toColor(palette.inkTertiary));
        const std::string spoken =
            isRevealed ? Strings::localized(LocalizedKey{"input.password.hide", {}})
                       : Strings::localized(LocalizedKey{"input.password.reveal", {}});
        row.push_back(UI::View(PlainButton(glyph, toggle, spoken)).tag("revealButton"));
    }
    const bool focused = focusedField.get().has_value();
    const bool looksFocused = focused || context.environment<PreviewFocusKey>();
    return focusDismissOnOutsideClick(
        InputChrome(UI::HStack(UI::VerticalAlignment::center, 8, std::move(row)), looksFocused,
                    true, false, InputSize::md),
        focused);
}

}  // namespace TembraDesignSystem
