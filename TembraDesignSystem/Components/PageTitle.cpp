#include "TembraDesignSystem/Components/PageTitle.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View PageTitle::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::Font font = theme.font(nominalSize, TembraWeight::bold);
    font.tracking = tracking;
    UI::AccessibilityInfo accessibility;
    accessibility.label = text.resolved();
    return text.text()
        .tag("pageTitle")
        .font(font)
        .lineSpacing(lineSpacing)
        .foregroundColor(toColor(theme.palette.ink))
        .fixedSize(false, true)
        .accessibility(accessibility);
}

}  // namespace TembraDesignSystem
