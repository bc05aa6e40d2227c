#include "TembraDesignSystem/Stats/LoadingSkeleton.h"

#include "TembraDesignSystem/Components/PulseLayer.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View LoadingSkeleton::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::AccessibilityInfo hidden;
    hidden.hidden = true;
    UI::View block = UI::RoundedRectangle(cornerRadius, toColor(theme.palette.surfaceSunken))
                         .tag("skeletonBlock");
    if (theme.reduceMotion) {
        return block.allowsHitTesting(false).accessibility(hidden);
    }
    // The skeleton has applied the user's setting already, so the sweep itself never rests.
    const PulseLayer band(PulseLayer::Band{theme.palette.surfaceHover, cornerRadius},
                          PulseLayer::Sweep{-1, 1, 1.4, PulseLayer::Curve::linear},
                          PulseLayer::Rest{}, true, false);
    return block.overlay(UI::View(band).tag("skeletonBand"))
        .allowsHitTesting(false)
        .accessibility(hidden);
}

double SkelLine::fraction(Width width) {
    switch (width) {
        case Width::w40:
            return 0.4;
        case Width::w70:
            return 0.7;
        case Width::w90:
            return 0.9;
    }
    return 0.4;
}

UI::View SkelLine::body(UI::Context&) const {
    const double share = fraction(width);
    return UI::GeometryReader([share](UI::Size size) {
               return UI::View(LoadingSkeleton(6))
                   .frame(size.width * share, 11)
                   .tag("skelLineBar")
                   .frame(size.width, 11, UI::Alignment::topLeading());
           })
        .frame(std::nullopt, 11);
}

}  // namespace TembraDesignSystem
