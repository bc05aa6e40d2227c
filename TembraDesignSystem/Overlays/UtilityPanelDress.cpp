#include "TembraDesignSystem/Overlays/UtilityPanelDress.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

struct UtilityPanelDress final : UI::CompositeView {
    UtilityPanelDress(UI::View panel, UtilityPanelPlacement placement)
        : panel(std::move(panel)), placement(placement) {}
    UI::View panel;
    UtilityPanelPlacement placement;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        if (placement == UtilityPanelPlacement::docked) {
            return panel.background(UI::Fill(toColor(theme.palette.surface)))
                .overlay(UI::Fill(toColor(theme.palette.lineSoft))
                             .frame(1, std::nullopt)
                             .tag("panelHairline"),
                         UI::Alignment::leading());
        }
        return tembraOverlayCard(panel, 12, Elevation::overlay)
            .padding(UI::EdgeInsets{12, 0, 12, 12});
    }
};

}  // namespace

UI::View utilityPanelDress(UI::View panel, UtilityPanelPlacement placement) {
    return UtilityPanelDress(std::move(panel), placement);
}

}  // namespace TembraDesignSystem
