#include "TembraDesignSystem/LiveRecording/EchoRiskHint.h"

#include <vector>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View EchoRiskHint::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::AccessibilityInfo textAccessibility;
    textAccessibility.label = Strings::localized({"a11y.live.echoRisk", {}});
    std::vector<UI::View> row{
        UI::View(TembraIcon(IconName::info, 13, 1.5)).tag("echoRiskIcon"),
        UI::Text(Strings::localized({"live.echoRisk.hint", {}}))
            .font(theme.font(12, TembraWeight::regular))
            .accessibility(textAccessibility)
            .tag("echoRiskText"),
    };
    if (onDismiss) {
        row.push_back(
            UI::View(PlainButton(UI::View(TembraIcon(IconName::close, 12, 1.5)), onDismiss,
                                 Strings::localized({"a11y.live.echoRiskDismiss", {}})))
                .help(Strings::localized({"live.echoRisk.dismiss", {}}))
                .tag("echoRiskDismiss"));
    }
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(row))
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .tag("echoRiskHint");
}

}  // namespace TembraDesignSystem
