#pragma once

// The calendar of the month-grid panel: Gregorian, in the panel's time zone, weeks starting on
// Sunday whatever the user's locale prefers. Every day, month and wall-clock step of the panel
// goes through it, so daylight-saving days keep their 23 or 25 hours.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TembraDesignSystem {

class PickerPanelCalendar {
  public:
    // Nothing for a zone ICU does not know.
    static std::optional<PickerPanelCalendar> inTimeZone(const std::string& zoneId);

    struct Parts {
        int year = 0;
        int month = 0;  // 1 to 12
        int day = 0;    // 1 to 31
        int hour = 0;   // 0 to 23
        int minute = 0;
        int weekday = 0;  // 1 Sunday ... 7 Saturday
        friend bool operator==(const Parts&, const Parts&) = default;
    };
    std::optional<Parts> parts(std::int64_t instantMs) const;
    // The instant of that wall-clock time, seconds 0; nothing when the fields name no such day.
    std::optional<std::int64_t> instant(int year, int month, int day, int hour, int minute) const;
    std::optional<std::int64_t> addingMonths(std::int64_t instantMs, int months) const;
    std::optional<std::int64_t> addingDays(std::int64_t instantMs, int days) const;
    // Day 1, 00:00 of the month holding the instant; the instant itself when that cannot be formed.
    std::int64_t monthStart(std::int64_t instantMs) const;
    std::optional<int> daysInMonth(int year, int month) const;
    static constexpr int firstWeekday = 1;  // Sunday

    const std::string& timeZoneId() const { return zoneId_; }

    // The user's locale's very short standalone weekday symbols, Sunday first ("S", "M", ...).
    static std::vector<std::string> weekdaySymbols();

  private:
    explicit PickerPanelCalendar(std::string zoneId) : zoneId_(std::move(zoneId)) {}
    std::string zoneId_;
};

}  // namespace TembraDesignSystem
