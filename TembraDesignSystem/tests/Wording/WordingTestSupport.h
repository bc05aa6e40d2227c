#pragma once

// Shared by the wording tests: calendars in named zones, wall times as instants, and the user's
// locale set for the length of a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <unicode/locid.h>

#include "TembraDesignSystem/Wording/CalendarArithmetic.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem::WordingTesting {

inline LocalizedCalendar zone(const std::string& id) {
    auto calendar = LocalizedCalendar::inTimeZone(id);
    EXPECT_TRUE(calendar.has_value()) << id;
    return calendar.value_or(LocalizedCalendar{TembraCore::GregorianCalendar::current(), {}});
}

inline std::int64_t at(const LocalizedCalendar& calendar, int year, int month, int day, int hour,
                       int minute) {
    const auto instant = CalendarArithmetic::wallDate(calendar, year, month, day, hour, minute);
    EXPECT_TRUE(instant.has_value());
    return instant.value_or(0);
}

// The user's locale for one scope; the previous one comes back after it.
class ScopedUserLocale {
  public:
    explicit ScopedUserLocale(const std::string& id) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(id.c_str()), status);
    }
    ~ScopedUserLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

  private:
    icu::Locale previous_;
};

inline bool hasSpecialSpace(const std::string& text) {
    return text.find("\u202F") != std::string::npos || text.find("\u00A0") != std::string::npos;
}

}  // namespace TembraDesignSystem::WordingTesting
