#include "TembraDesignSystem/Rows/PropRows.h"

#include <limits>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View PropRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const UI::Font font = theme.font(12, TembraWeight::regular);
    UI::FlexFrame trailing;
    trailing.maxWidth = std::numeric_limits<double>::infinity();
    trailing.alignment = UI::Alignment::trailing();
    // No baseline guide in our layer: top alignment lines a wrapped value's first line up with
    // the key, as both are set in the same font.
    return UI::HStack(UI::VerticalAlignment::top, 12,
                      {key.font(font)
                           .foregroundColor(toColor(theme.palette.inkTertiary))
                           .fixedSize(true, false)
                           .tag("propKey"),
                       UI::Spacer(0),
                       value.font(font)
                           .foregroundColor(toColor(theme.palette.ink))
                           .multilineAlignment(UI::HorizontalAlignment::trailing)
                           .frame(trailing)
                           .tag("propValue")})
        .padding(UI::EdgeInsets::vertical(8))
        .tag("propRow");
}

UI::View PropRows::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::AccessibilityInfo hidden;
    hidden.hidden = true;
    std::vector<UI::View> stack;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i >= 1) {
            stack.push_back(UI::Rectangle(toColor(theme.palette.lineSoft))
                                .frame(std::nullopt, 1)
                                .accessibility(hidden)
                                .tag("propSeparator"));
        }
        stack.push_back(rows[i]);
    }
    return UI::VStack(UI::HorizontalAlignment::center, 0, std::move(stack));
}

}  // namespace TembraDesignSystem
