#pragma once

// The form field for a date, or a date and time: the value worded in the user's locale with a
// chevron, opening the month-grid panel below itself. Picks are written through the binding at
// once; Done or a dismissal by the host only closes the panel.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

// The field's text: medium date, or medium date and short time with no-break spaces made plain.
std::string dateTimeFieldText(std::int64_t ms, bool includesTime, const std::string& timeZoneId);

struct TembraDateTimePicker final : UI::CompositeView {
    TembraDateTimePicker(UI::Binding<std::int64_t> millis, bool includesTime,
                         std::optional<std::string> explicitTimeZone = std::nullopt)
        : millis(std::move(millis)),
          includesTime(includesTime),
          explicitTimeZone(std::move(explicitTimeZone)) {}

    UI::Binding<std::int64_t> millis;  // ms since 1970 UTC
    bool includesTime;
    std::optional<std::string> explicitTimeZone;  // ICU zone id; none: the display zone

    UI::View body(UI::Context& context) const override;
};

// Opens the same month-grid panel below `view`, without a field of its own.
UI::View dateTimePanel(UI::View view, UI::Binding<bool> isPresented,
                       UI::Binding<std::int64_t> millis, bool includesTime,
                       std::optional<std::string> timeZone);

}  // namespace TembraDesignSystem
