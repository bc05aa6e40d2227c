#include "TembraDesignSystem/Student/CodeEyebrow.h"

#include <QString>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View CodeEyebrow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::Font font = theme.tabularFont(10, TembraWeight::semibold);
    font.tracking = 0.6;
    return UI::Text(QString::fromStdString(text).toUpper().toStdString())
        .font(font)
        .foregroundColor(toColor(theme.palette.eventColors(hue).ink))
        .tag("codeEyebrow");
}

}  // namespace TembraDesignSystem
