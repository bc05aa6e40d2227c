#pragma once

// The display calendar: the Gregorian calendar in the display time zone (the system's, or the one
// the user pinned), with the locale its texts are formatted for. Every date, day and clock text of
// the presentation layer is computed in it.

#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraCore/Notifications/DisplayTimeZone.h"

namespace TembraDesignSystem {

// A calendar value as the wording takes it: a zone, and the locale of its formatting (none: the
// user's current locale at the time of formatting).
struct LocalizedCalendar {
    TembraCore::GregorianCalendar calendar;
    std::optional<std::string> localeId;

    const std::string& timeZoneId() const { return calendar.timeZoneId(); }
    LocalizedCalendar withLocale(std::string locale) const { return {calendar, std::move(locale)}; }
    // Nothing for a zone ICU does not know.
    static std::optional<LocalizedCalendar> inTimeZone(const std::string& zoneId,
                                                       std::optional<std::string> localeId = {});
    friend bool operator==(const LocalizedCalendar&, const LocalizedCalendar&) = default;
};

// The user's locale. A process's locale does not change on Linux, so nothing signals a change.
struct UserLocale {
    UserLocale() = delete;
    static std::string identifier();
};

// Answers the zone in which to show times (the display-time-zone preference store).
using TembraCore::TimeZoneResolving;

struct DisplayTimeZoneSeam {
    DisplayTimeZoneSeam() = delete;
    // Replaces the resolver and empties the cached display calendar. Called once at start-up.
    static void install(std::shared_ptr<const TimeZoneResolving> resolver);
    static std::shared_ptr<const TimeZoneResolving> resolver();
};

struct DeviceCalendar {
    DeviceCalendar() = delete;
    // The system's current zone, whatever zone the display pins.
    static std::string timeZone();
};

struct CachedCalendar {
    CachedCalendar() = delete;
    // The display calendar; built on the first read after a change, then kept.
    static LocalizedCalendar current();
    static void invalidate();
    // The name posted on the default notification centre when the pinned display zone or the day
    // context changes.
    static constexpr const char* displayTimeContextChanged = TembraCore::displayTimeContextChanged;
};

}  // namespace TembraDesignSystem
