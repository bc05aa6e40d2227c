#include "TembraDesignSystem/Components/Badge.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

TokenColor Badge::foreground(Tone tone, const Palette& palette) {
    switch (tone) {
        case Tone::neutral:
            return palette.inkSecondary;
        case Tone::ok:
            return palette.positive;
        case Tone::warn:
            return palette.caution;
        case Tone::danger:
            return palette.critical;
        case Tone::info:
            return palette.info;
    }
    return palette.inkSecondary;
}

TokenColor Badge::plate(Tone tone, const Palette& palette) {
    switch (tone) {
        case Tone::neutral:
            return palette.surfaceSunken;
        case Tone::ok:
            return palette.positiveSoft;
        case Tone::warn:
            return palette.cautionSoft;
        case Tone::danger:
            return palette.criticalSoft;
        case Tone::info:
            return palette.infoSoft;
    }
    return palette.surfaceSunken;
}

UI::View Badge::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> content;
    if (icon) {
        content.push_back(UI::View(TembraIcon(*icon, 12, 1.5)).tag("badgeIcon"));
    }
    content.push_back(text.text().lineLimit(1).tag("badgeText"));
    UI::AccessibilityInfo accessibility;
    accessibility.label = text.resolved();
    UI::FlexFrame height;
    height.minHeight = 20;
    return UI::HStack(UI::VerticalAlignment::center, 5, std::move(content))
        .font(theme.font(11, TembraWeight::medium))
        .foregroundColor(toColor(foreground(tone, theme.palette)))
        .padding(UI::EdgeInsets::horizontal(8))
        .frame(height)
        .fixedSize(true, false)
        .background(UI::RoundedRectangle(6, toColor(plate(tone, theme.palette))).tag("badgePlate"))
        .accessibility(accessibility);
}

}  // namespace TembraDesignSystem
