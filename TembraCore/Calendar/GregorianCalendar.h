#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TembraCore {

// The Gregorian calendar (proleptic: no Julian years before 1582) in one time zone, over
// instants in milliseconds since 1970 UTC. Days follow the zone's wall clock, so a day across a
// daylight-saving change is 23 or 25 hours long, never a fixed 86,400,000 ms. Each call builds its
// own ICU calendar, so a value is safe to share between threads.
class GregorianCalendar {
  public:
    // Nothing for a zone ICU does not know.
    static std::optional<GregorianCalendar> inTimeZone(const std::string& timeZoneId);
    // The device's current time zone.
    static GregorianCalendar current();

    const std::string& timeZoneId() const { return timeZoneId_; }

    // The first instant of the day holding the instant (later than midnight where midnight is
    // skipped by a clock change); nothing when ICU cannot tell.
    std::optional<std::int64_t> startOfDay(std::int64_t instantMs) const;
    // The same wall-clock time `days` days later (earlier when negative); where that wall time is
    // skipped, the first valid instant after it.
    std::optional<std::int64_t> addingDays(std::int64_t instantMs, int days) const;
    // The first instant of that day; nothing when the day does not exist (30 February).
    std::optional<std::int64_t> startOfDay(int year, int month, int day) const;

    struct YearMonth {
        int year = 0;
        int month = 0;  // 1 to 12

        bool operator==(const YearMonth&) const = default;
    };
    std::optional<YearMonth> yearMonth(std::int64_t instantMs) const;

    struct Date {
        int year = 0;
        int month = 0;  // 1 to 12
        int day = 0;    // 1 to 31

        bool operator==(const Date&) const = default;
    };
    // The wall-clock date holding the instant.
    std::optional<Date> date(std::int64_t instantMs) const;
    // That date at the hour (0 to 23) and minute (0 to 59); a skipped wall time gives the first
    // instant after the gap, a repeated one its first occurrence. Nothing when the date or the
    // time does not exist.
    std::optional<std::int64_t> instant(const Date& date, int hour, int minute = 0) const;
    // Whole calendar days from the day of `fromMs` to the day of `toMs`: 1 from 23:00 to 01:00
    // the next day, negative when `toMs` is on an earlier day.
    std::optional<int> daysBetween(std::int64_t fromMs, std::int64_t toMs) const;

    // Whether the day exists in the Gregorian calendar; independent of the zone.
    static bool isValidDate(int year, int month, int day);

    bool operator==(const GregorianCalendar&) const = default;

  private:
    explicit GregorianCalendar(std::string timeZoneId) : timeZoneId_(std::move(timeZoneId)) {}

    std::string timeZoneId_;
};

}  // namespace TembraCore
