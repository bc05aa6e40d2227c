#include "TembraDesignSystem/Overlays/Toast.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Overlays/FloatingChrome.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View Toast::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> row{UI::View(TembraIcon(icon, 16, 1.5))
                                  .foregroundColor(toColor(FloatingChrome::accent))
                                  .tag("toastIcon"),
                              text.text()
                                  .font(theme.font(13, TembraWeight::regular))
                                  .foregroundColor(toColor(FloatingChrome::ink))
                                  .lineLimit(std::nullopt)
                                  .tag("toastText")};
    if (action) {
        row.push_back(
            UI::View(FloatingChromeButton(action->title, FloatingChromeButton::Role::quiet,
                                          std::nullopt, action->handler))
                .fixedSize(true, false)
                .tag("toastAction"));
    }
    const double vertical = action ? 8 : 12;
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 8, nullptr, 0};
    UI::AccessibilityInfo combined;
    combined.label = text.resolved();
    return UI::HStack(UI::VerticalAlignment::center, 12, std::move(row))
        .padding(UI::EdgeInsets{vertical, 16, vertical, 16})
        .background(UI::Fill(toColor(FloatingChrome::fill)))
        .clipShape(shape)
        .shadow({toColor(FloatingChrome::shadowColor), 14, 0, 8}, shape)
        .accessibility(combined)
        .tag("toast");
}

}  // namespace TembraDesignSystem
