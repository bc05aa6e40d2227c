#include "TembraDesignSystem/Pickers/TembraDateTimePicker.h"

#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Pickers/PickerPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

namespace date_time_picker_detail {

std::string effectiveZone(const std::optional<std::string>& explicitZone) {
    return explicitZone.value_or(CachedCalendar::current().timeZoneId());
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

void setWithoutAnimation(const UI::Binding<bool>& flag, bool value) {
    UI::withTransaction({true, std::nullopt}, [&] { flag.set(value); });
}

UI::View panelFor(UI::Binding<bool> isPresented, UI::Binding<std::int64_t> millis,
                  bool includesTime, std::string zone) {
    return PickerPanel(std::move(millis), includesTime, std::move(zone), PickerPanelDress::panel,
                       [isPresented] { setWithoutAnimation(isPresented, false); });
}

}  // namespace date_time_picker_detail

std::string dateTimeFieldText(std::int64_t ms, bool includesTime, const std::string& timeZoneId) {
    auto calendar = LocalizedCalendar::inTimeZone(timeZoneId);
    if (!calendar) {
        calendar = CachedCalendar::current();
    }
    if (!includesTime) {
        return DateWords::mediumDate(ms, *calendar);
    }
    std::string text = DateWords::mediumDateTime(ms, *calendar);
    date_time_picker_detail::replaceAll(text, "\u202F", " ");
    date_time_picker_detail::replaceAll(text, "\u00A0", " ");
    return text;
}

UI::View TembraDateTimePicker::body(UI::Context& context) const {
    using namespace date_time_picker_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto presented = context.state<bool>("presented", false);
    const std::string zone = effectiveZone(explicitTimeZone);
    const std::string valueText = dateTimeFieldText(millis.get(), includesTime, zone);
    auto label = UI::HStack(UI::VerticalAlignment::center, 8,
                            {UI::Text(valueText)
                                 .font(theme.tabularFont(13, TembraWeight::regular))
                                 .foregroundColor(toColor(theme.palette.ink))
                                 .tag("dateTimeFieldText"),
                             UI::Spacer(0),
                             UI::View(TembraIcon(IconName::chevdown, 14, 1.5))
                                 .foregroundColor(toColor(theme.palette.inkTertiary))});
    auto field =
        UI::View(
            PlainButton(UI::View(InputChrome(label, presented.get(), true, false, InputSize::md)),
                        [presented] { setWithoutAnimation(presented, !presented.get()); }))
            .accessibility(UI::AccessibilityInfo{
                Strings::localized(LocalizedKey{"composer.field.dateTime", {}}), false, true, false,
                valueText})
            .tag("dateTimeField");
    const auto binding = millis;
    const bool withTime = includesTime;
    return anchoredPanel(field, presented, TembraAnchoredPanelLayout::Edge::bottom, 4, std::nullopt,
                         [presented, binding, withTime, zone] {
                             return panelFor(presented, binding, withTime, zone);
                         });
}

UI::View dateTimePanel(UI::View view, UI::Binding<bool> isPresented,
                       UI::Binding<std::int64_t> millis, bool includesTime,
                       std::optional<std::string> timeZone) {
    using namespace date_time_picker_detail;
    const std::string zone = effectiveZone(timeZone);
    return anchoredPanel(std::move(view), isPresented, TembraAnchoredPanelLayout::Edge::bottom, 4,
                         std::nullopt, [isPresented, millis, includesTime, zone] {
                             return panelFor(isPresented, millis, includesTime, zone);
                         });
}

}  // namespace TembraDesignSystem
