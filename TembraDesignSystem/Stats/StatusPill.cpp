#include "TembraDesignSystem/Stats/StatusPill.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

TokenColor StatusPill::foreground(Kind kind, const Palette& palette) {
    switch (kind) {
        case Kind::done:
            return palette.positive;
        case Kind::live:
            return palette.critical;
        case Kind::warn:
            return palette.caution;
        case Kind::info:
            return palette.info;
        case Kind::soon:
            break;
    }
    return palette.inkSecondary;
}

TokenColor StatusPill::background(Kind kind, const Palette& palette) {
    switch (kind) {
        case Kind::done:
            return palette.positiveSoft;
        case Kind::live:
            return palette.criticalSoft;
        case Kind::warn:
            return palette.cautionSoft;
        case Kind::info:
            return palette.infoSoft;
        case Kind::soon:
            break;
    }
    return palette.surfaceSunken;
}

UI::View StatusPill::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const UI::Color ink = toColor(foreground(kind, theme.palette));
    std::vector<UI::View> row;
    switch (kind) {
        case Kind::done:
        case Kind::live:
            row.push_back(UI::Circle(ink).frame(7, 7).tag("statusPillDot"));
            break;
        case Kind::warn:
            row.push_back(UI::View(TembraIcon(IconName::warn, 16, 1.5)).tag("statusPillIcon"));
            break;
        case Kind::info:
            row.push_back(UI::View(TembraIcon(IconName::info, 16, 1.5)).tag("statusPillIcon"));
            break;
        case Kind::soon:
            break;
    }
    row.push_back(text.text().font(theme.font(11, TembraWeight::medium)).tag("statusPillText"));
    UI::FlexFrame minimum;
    minimum.minHeight = 20;
    return UI::HStack(UI::VerticalAlignment::center, 4, std::move(row))
        .foregroundColor(ink)
        .padding(UI::EdgeInsets::horizontal(8))
        .frame(minimum)
        .background(UI::Fill(toColor(background(kind, theme.palette))))
        .clipShape({UI::ShapeKind::roundedRectangle, 6})
        .tag("statusPill");
}

}  // namespace TembraDesignSystem
