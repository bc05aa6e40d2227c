#include "TembraDesignSystem/LiveRecording/LiveSessionElapsedClock.h"

#include <string>
#include <vector>

#include "TembraDesignSystem/Components/InlineLink.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/LiveRecording/EchoRiskHint.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

std::optional<UI::Animation> LiveSessionElapsedClock::pauseAnimation(const Theme& theme) {
    return tembraAnimation(TembraCurve::easeStandard, TembraDuration::base, theme.reduceMotion);
}

UI::View LiveSessionElapsedClock::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const std::string elapsed = clock->elapsedText();
    UI::AccessibilityInfo digitsAccessibility;
    digitsAccessibility.label = Strings::localized({"a11y.live.elapsed", {}});
    digitsAccessibility.value = elapsed;
    auto digits =
        UI::Text(elapsed)
            .font(theme.tabularFont(22, TembraWeight::semibold))
            .foregroundColor(toColor(isPaused ? theme.palette.inkSecondary : theme.palette.ink))
            .accessibility(digitsAccessibility)
            .animation(pauseAnimation(theme), isPaused ? 1 : 0)
            .tag("elapsedDigits");
    auto caption = UI::Text(Strings::localized({"live.session.elapsed.caption", {}}))
                       .font(theme.font(11, TembraWeight::medium))
                       .foregroundColor(toColor(theme.palette.inkTertiary))
                       .tag("elapsedCaption");
    // Bottom alignment keeps the caption on the digits' baseline line at these two sizes.
    return UI::HStack(UI::VerticalAlignment::bottom, 4, {digits, caption})
        .padding(UI::EdgeInsets{12, 0, 0, 0})
        .tag("elapsedClock");
}

namespace live_session_caution_detail {

UI::View captureCaution(const Theme& theme, const CaptureModeDisplay& display,
                        const std::function<void(SettingsSection)>& onOpenSettingsRoute) {
    std::vector<UI::View> column{
        UI::Text(Strings::localized({display.captureLineKey, {}}))
            .font(theme.font(12, TembraWeight::regular))
            .foregroundColor(toColor(theme.palette.caution))
            .fixedSize(false, true)
            .tag("cautionText"),
    };
    if (display.settingsRoute && onOpenSettingsRoute) {
        const SettingsSection route = *display.settingsRoute;
        column.push_back(
            UI::View(TembraInlineLink({"live.capture.pickMic", {}}, [onOpenSettingsRoute, route] {
                onOpenSettingsRoute(route);
            })).tag("cautionLink"));
    }
    return UI::HStack(UI::VerticalAlignment::top, 8,
                      {UI::View(TembraIcon(display.sourceIcon, 13, 1.5))
                           .foregroundColor(toColor(theme.palette.caution))
                           .tag("cautionIcon"),
                       UI::VStack(UI::HorizontalAlignment::leading, 4, std::move(column))})
        .padding(UI::EdgeInsets{8, 12, 8, 12})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .background(UI::Fill(toColor(theme.palette.cautionSoft)))
        .clipShape(UI::ShapeOutline{UI::ShapeKind::roundedRectangle, 8})
        .tag("captureCaution");
}

}  // namespace live_session_caution_detail

UI::View LiveSessionCautionBlock::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const CaptureModeDisplay display = clock->currentCaptureDisplay();
    UI::View shown;
    if (display.lineRegister == CaptureModeDisplay::Register::caution) {
        shown = live_session_caution_detail::captureCaution(theme, display, onOpenSettingsRoute);
    } else if (clock->showsEchoRiskHint()) {
        shown = UI::View(EchoRiskHint(onDismissEchoHint));
    } else {
        return UI::EmptyView();
    }
    return shown.padding(UI::EdgeInsets{8, 8, 0, 8}).tag("cautionBlock");
}

}  // namespace TembraDesignSystem
