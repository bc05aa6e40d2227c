#pragma once

// One-click Today and Tomorrow, and the instants they stand for: the start of the day of an
// instant, or of the next day, in a given calendar (so a daylight-saving day lasts 23 or 25 hours).

#include <cstdint>
#include <functional>

#include "Platform/UI/View.h"
#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraDesignSystem {

// The start of the day holding `nowMs` (milliseconds since 1970 UTC) in `calendar`.
std::int64_t quickPickToday(std::int64_t nowMs, const TembraCore::GregorianCalendar& calendar);
// The start of the day after that one: one calendar day after today's start.
std::int64_t quickPickTomorrow(std::int64_t nowMs, const TembraCore::GregorianCalendar& calendar);

struct DateQuickPickRow final : UI::CompositeView {
    DateQuickPickRow(std::function<void()> onToday, std::function<void()> onTomorrow)
        : onToday(std::move(onToday)), onTomorrow(std::move(onTomorrow)) {}
    std::function<void()> onToday;
    std::function<void()> onTomorrow;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
