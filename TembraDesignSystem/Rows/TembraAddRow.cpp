#include "TembraDesignSystem/Rows/TembraAddRow.h"

#include <limits>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View TembraAddRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const bool hover = hovering.get();
    UI::FlexFrame fill;
    fill.maxWidth = std::numeric_limits<double>::infinity();
    fill.alignment = UI::Alignment::leading();
    const std::string text = Strings::localized(title);
    auto label =
        UI::HStack(UI::VerticalAlignment::center, 8,
                   {UI::View(TembraIcon(IconName::plus, 14, 1.5)).tag("addRowIcon"),
                    UI::Text(text).font(theme.font(13, TembraWeight::regular)).tag("addRowTitle")})
            .foregroundColor(toColor(hover ? theme.palette.ink : theme.palette.inkSecondary))
            .frame(fill)
            .padding(8)
            .background(UI::Fill(toColor(hover ? theme.palette.surfaceHover : TokenColor::clear()))
                            .tag("addRowWash"))
            .clipShape({UI::ShapeKind::roundedRectangle, 12})
            .contentShape({});
    return UI::View(PlainButton(std::move(label), action, text))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .tag("addRow");
}

}  // namespace TembraDesignSystem
