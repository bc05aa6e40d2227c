#include "TembraDesignSystem/LiveRecording/SpineLevelBar.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "TembraDesignSystem/Components/LevelMeterLayer.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

double SpineLevelBar::fraction(float level) {
    // Written so that a not-a-number level, which fails every comparison, lands on 0.
    if (level >= 0) {
        return std::min(static_cast<double>(level), 1.0);
    }
    return 0;
}

std::string SpineLevelBar::percentText(double fraction) {
    return std::to_string(static_cast<int>(std::trunc(fraction * 100))) + "%";
}

UI::View SpineLevelBar::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const double shown = fraction(level);
    auto track = UI::Capsule(toColor(theme.palette.surfaceSunken))
                     .overlay(UI::View(LevelMeterLayer(LevelMeterLayer::HorizontalFill{shown}, fill,
                                                       theme.reduceMotion ? 0 : fillDuration))
                                  .tag("spineLevelFill"))
                     .frame(width, trackHeight)
                     .tag("spineLevelTrack");
    std::vector<UI::View> items{track};
    if (showsLabel) {
        UI::Font font = theme.font(11, TembraWeight::regular);
        font.tracking = 0.66;
        items.push_back(
            UI::Text(QString::fromStdString(Strings::localized(labelKey)).toUpper().toStdString())
                .font(font)
                .foregroundColor(toColor(theme.palette.inkTertiary))
                .tag("spineLevelLabel"));
    }
    UI::AccessibilityInfo accessibility;
    accessibility.label = Strings::localized(a11yKey);
    accessibility.value = percentText(shown);
    return UI::VStack(UI::HorizontalAlignment::center, 8, std::move(items))
        .accessibility(accessibility)
        .tag("spineLevelBar");
}

}  // namespace TembraDesignSystem
