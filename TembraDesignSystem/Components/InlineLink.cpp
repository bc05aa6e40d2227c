#include "TembraDesignSystem/Components/InlineLink.h"

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View TembraInlineLink::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::Font font = theme.font(11, TembraWeight::medium);
    font.underline = true;
    const std::string text = Strings::localized(title);
    // Wraps in the width offered and keeps every line: never truncated.
    auto face = UI::Text(text)
                    .tag("inlineLink")
                    .font(font)
                    .foregroundColor(toColor(theme.palette.accent))
                    .fixedSize(false, true);
    return UI::View(PlainButton(std::move(face), action, text))
        .cursor(UI::CursorShape::pointingHand);
}

}  // namespace TembraDesignSystem
