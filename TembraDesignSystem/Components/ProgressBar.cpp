#include "TembraDesignSystem/Components/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "TembraDesignSystem/Components/PulseLayer.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

// The sliding capsule of an unknown share: 30 % of the track, from 0.3 before its left end to its
// right end; standing over the first 30 % under reduced motion.
UI::View indeterminateProgressFill(double width, TokenColor fill, bool reduceMotion) {
    return UI::View(PulseLayer(PulseLayer::Capsule{fill, 0.3},
                               PulseLayer::Sweep{-0.3, 1.0, 1.1, PulseLayer::Curve::easeInOut},
                               PulseLayer::Rest{}, true, reduceMotion))
        .frame(width, std::nullopt)
        .tag("progressSweep");
}

}  // namespace

ProgressBar::ProgressBar(std::optional<double> fraction, Tint tint) : tint(tint) {
    if (fraction) {
        this->fraction = std::isnan(*fraction) ? 0 : std::clamp(*fraction, 0.0, 1.0);
    }
}

int ProgressBar::percentage(double fraction) {
    return static_cast<int>(std::trunc(fraction * 100));
}

UI::View ProgressBar::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const TokenColor fill = tint == Tint::accent ? theme.palette.accent : theme.palette.caution;
    const auto shown = fraction;
    const bool reduceMotion = theme.reduceMotion;
    const TokenColor trackColor = theme.palette.surfaceSunken;
    auto bar = UI::GeometryReader([=](UI::Size size) {
        std::vector<UI::View> layers{UI::Capsule(toColor(trackColor)).tag("progressTrack")};
        if (shown) {
            layers.push_back(
                UI::Capsule(toColor(fill)).frame(*shown * size.width, height).tag("progressFill"));
        } else {
            layers.push_back(indeterminateProgressFill(size.width, fill, reduceMotion));
        }
        return UI::ZStack(UI::Alignment::leading(), std::move(layers));
    });
    const std::string value =
        shown ? std::to_string(percentage(*shown)) + "%"
              : Strings::localized(LocalizedKey{"a11y.progress.indeterminate", {}});
    return bar.frame(std::nullopt, height)
        .accessibility(UI::AccessibilityInfo{Strings::localized(LocalizedKey{"a11y.progress", {}}),
                                             false, false, false, value});
}

}  // namespace TembraDesignSystem
