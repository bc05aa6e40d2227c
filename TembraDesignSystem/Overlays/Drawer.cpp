#include "TembraDesignSystem/Overlays/Drawer.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View Drawer::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool modalIsLive = context.environment<TembraModalIsLiveKey>();
    auto offset = context.state<double>("scrollOffset", 0);
    auto stack = UI::VStack(UI::HorizontalAlignment::leading, 20, {content})
                     .padding(20)
                     .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                          .alignment = UI::Alignment::topLeading()});
    auto panel =
        UI::ScrollView(stack, offset)
            .frame(width, std::nullopt)
            .background(UI::Fill(toColor(theme.palette.surface)))
            .overlay(
                UI::Fill(toColor(theme.palette.line)).frame(1, std::nullopt).tag("drawerHairline"),
                UI::Alignment::leading())
            .tag("drawerPanel");
    UI::AccessibilityInfo region;
    region.isModal = !modalIsLive;
    return UI::HStack(UI::VerticalAlignment::center, 0, {UI::Spacer(0), panel})
        .zIndex(90)
        .accessibility(region);
}

}  // namespace TembraDesignSystem
