#include "TembraDesignSystem/Controls/Inputs.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPalette>

#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/Controls/BoundLineEdit.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

// A frameless line edit that reports focus and edits to the field's bindings.
class FieldLineEdit final : public BoundLineEdit {
  public:
    using BoundLineEdit::BoundLineEdit;
};

}  // namespace

InputChromeMetrics inputChromeMetrics(InputSize size) {
    if (size == InputSize::lg) {
        return {15, 40, 8, 38, 12};
    }
    return {13, 12, 12, 32, 8};
}

UI::View InputChrome::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    auto hovering = context.state<bool>("hovering", false);
    const auto m = inputChromeMetrics(size);
    const TokenColor border = isError          ? palette.critical
                              : isFocused      ? palette.accent
                              : hovering.get() ? palette.inkTertiary
                                               : palette.lineStrong;
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, m.cornerRadius, nullptr, 0};
    const double vertical = singleLine ? 0 : 12;
    auto framed = content.font(theme.font(m.textSize, TembraWeight::regular))
                      .foregroundColor(toColor(palette.ink))
                      .padding(UI::EdgeInsets{vertical, m.leadingInset, vertical, m.trailingInset});
    framed = singleLine ? framed.frame(UI::FlexFrame{.minHeight = m.minimumHeight})
                        : framed.frame(UI::FlexFrame{.alignment = UI::Alignment::topLeading()});
    framed =
        framed.background(UI::Fill(toColor(palette.surface)).tag("inputFill"))
            .clipShape(shape)
            .overlay(
                UI::ShapeView(shape, std::nullopt, toColor(border), 1, true).tag("inputBorder"));
    // The ring's overlay is there in every state, so gaining the focus keeps the identity of the
    // content (and the line edit it hosts).
    UI::View ring;
    if (isFocused) {
        // Centred on the outline grown by 1.5: the band from the edge to 3 points outside.
        const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, m.cornerRadius + 1.5,
                                       nullptr, 0};
        ring = UI::ShapeView(outline, std::nullopt,
                             toColor(isError ? palette.criticalSoft : palette.accentSoft), 3, false)
                   .tag("inputRing")
                   .padding(-1.5)
                   .allowsHitTesting(false);
    }
    framed = framed.overlay(ring);
    return framed
        .animation(tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, theme.reduceMotion),
                   isFocused ? 1 : 0)
        .onHover([hovering](bool inside) { hovering.set(inside); });
}

UI::View TembraTextField::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    auto ownFocus = context.state<bool>("ownFocus", false);
    const UI::Binding<bool> focus = externalFocus ? *externalFocus : ownFocus;
    const auto m = inputChromeMetrics(size);
    const UI::Font font = theme.font(m.textSize, TembraWeight::regular);
    const std::string placeholderText = Strings::localized(placeholder);
    const std::string current = text.get();
    const bool focused = focus.get();
    const UI::Color ink = toColor(palette.ink);
    const UI::Color ghost = toColor(palette.inkGhost);
    const auto binding = text;

    UI::PlatformViewRecipe recipe;
    recipe.make = [](QWidget* parent) -> QWidget* { return new FieldLineEdit(parent); };
    recipe.update = [=](QWidget* widget) {
        auto* edit = static_cast<FieldLineEdit*>(widget);
        edit->onEdit = binding.set;
        edit->onFocus = focus.set;
        if (edit->text().toStdString() != current) {
            edit->setText(QString::fromStdString(current));
        }
        edit->setPlaceholderText(QString::fromStdString(placeholderText));
        edit->setFont(UI::toQFont(font));
        QPalette colors = edit->palette();
        colors.setColor(QPalette::Text, UI::toQColor(ink));
        // The chrome draws the fill; the edit stays see-through in either appearance.
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::PlaceholderText, UI::toQColor(ghost));
        edit->setPalette(colors);
        if (focused && !edit->hasFocus()) {
            edit->setFocus(Qt::OtherFocusReason);
        } else if (!focused && edit->hasFocus()) {
            edit->clearFocus();
        }
    };
    const double lineHeight = UI::measureText("Ag", font, std::nullopt, std::nullopt).height;
    auto input = UI::PlatformView(recipe, [lineHeight](UI::ProposedSize p) {
                     const double width = p.width && !std::isinf(*p.width) ? *p.width : 160;
                     return UI::Size{width, lineHeight + 4};
                 }).tag("textInput");

    std::vector<UI::View> row;
    if (size == InputSize::md && icon) {
        row.push_back(UI::View(TembraIcon(*icon, 16, 1.5))
                          .foregroundColor(toColor(palette.inkTertiary))
                          .tag("fieldIcon"));
    }
    row.push_back(input);
    if (showsClearButton()) {
        auto clear = [binding, focus] {
            binding.set("");
            focus.set(true);
        };
        auto glyph = UI::View(TembraIcon(IconName::close, 13, 1.5))
                         .foregroundColor(toColor(palette.inkTertiary));
        row.push_back(UI::View(PlainButton(glyph, clear,
                                           Strings::localized(LocalizedKey{"search.clear", {}})))
                          .tag("clearButton"));
    }
    UI::View field = InputChrome(UI::HStack(UI::VerticalAlignment::center, 8, std::move(row)),
                                 focused, true, false, size);
    if (size == InputSize::lg && icon) {
        field = field.overlay(UI::View(TembraIcon(*icon, 18, 1.5))
                                  .foregroundColor(toColor(palette.inkTertiary))
                                  .tag("fieldIcon")
                                  .padding(UI::EdgeInsets{0, 16, 0, 0})
                                  .allowsHitTesting(false),
                              UI::Alignment::leading());
    }
    return field;
}

}  // namespace TembraDesignSystem
