#include "TembraDesignSystem/LiveRecording/LiveDot.h"

#include <vector>

#include "TembraDesignSystem/Components/TembraMark.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace live_dot_detail {

UI::AccessibilityInfo hiddenFromAccessibility() {
    UI::AccessibilityInfo info;
    info.hidden = true;
    return info;
}

}  // namespace live_dot_detail

PulseLayer liveRing(const Theme& theme) {
    return PulseLayer(PulseLayer::Ring{theme.palette.critical, 1.5},
                      PulseLayer::Bloom{1.6, 0.5, 0, 2.0, PulseLayer::Curve::easeOut},
                      PulseLayer::Rest{theme.reduceMotion ? 0.4 : 0.5, 1, 0, 0}, true,
                      theme.reduceMotion);
}

UI::View LiveDot::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::ZStack(UI::Alignment::center(),
                      {UI::View(liveRing(theme)).frame(size, size).tag("liveRing"),
                       UI::Circle(toColor(theme.palette.critical))
                           .frame(dotSize, dotSize)
                           .tag("liveDotFill")})
        .accessibility(live_dot_detail::hiddenFromAccessibility())
        .tag("liveDot");
}

UI::View LiveMarkIndicator::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const double outer = markSize + ringOutset;
    std::vector<UI::View> layers;
    if (!isPaused) {
        layers.push_back(UI::View(liveRing(theme)).frame(outer, outer).tag("liveRing"));
    }
    layers.push_back(
        UI::View(TembraMark())
            .frame(markSize, markSize)
            .foregroundColor(toColor(isPaused ? theme.palette.inkTertiary : theme.palette.critical))
            .tag("liveMark"));
    return UI::ZStack(UI::Alignment::center(), std::move(layers))
        .frame(outer, outer)
        .accessibility(live_dot_detail::hiddenFromAccessibility())
        .tag("liveMarkIndicator");
}

}  // namespace TembraDesignSystem
