#include "TembraCore/Calendar/InternetDateTime.h"

#include <cstddef>
#include <cstdio>

#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore::InternetDateTime {

namespace internet_date_time_detail {

// Reads exactly `count` ASCII digits at `position`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t count) {
    if (text.size() < position + count)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool expect(std::string_view text, std::size_t& position, char wanted) {
    if (position >= text.size() || text[position] != wanted)
        return false;
    ++position;
    return true;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// "yyyy-MM-dd" at `position`, as days since 1970.
std::optional<std::int64_t> readDate(std::string_view text, std::size_t& position) {
    const auto year = digits(text, position, 4);
    if (!year || !expect(text, position, '-'))
        return std::nullopt;
    const auto month = digits(text, position, 2);
    if (!month || !expect(text, position, '-'))
        return std::nullopt;
    const auto day = digits(text, position, 2);
    if (!day || !GregorianCalendar::isValidDate(*year, *month, *day))
        return std::nullopt;
    return daysFromCivil(*year, *month, *day);
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

struct CivilDate {
    std::int64_t year;
    int month, day;
};

// The proleptic Gregorian date `days` after 1970-01-01.
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace internet_date_time_detail

std::optional<std::int64_t> parseDateMs(std::string_view text) {
    using namespace internet_date_time_detail;
    if (text.size() > maxTextBytes)
        return std::nullopt;
    std::size_t position = 0;
    const auto days = readDate(text, position);
    if (!days || position != text.size())
        return std::nullopt;
    return *days * 86'400'000;
}

std::optional<std::string> formatWholeSeconds(std::int64_t ms) {
    using namespace internet_date_time_detail;
    const std::int64_t seconds = floorDivide(ms, 1000);
    const std::int64_t days = floorDivide(seconds, 86'400);
    const std::int64_t secondOfDay = seconds - days * 86'400;
    const CivilDate date = civilFromDays(days);
    if (date.year < 0 || date.year > 9999)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", int(date.year), date.month,
                  date.day, int(secondOfDay / 3600), int(secondOfDay / 60 % 60),
                  int(secondOfDay % 60));
    return std::string(text);
}

std::optional<std::int64_t> parseMs(std::string_view text) {
    using namespace internet_date_time_detail;
    if (text.size() > maxTextBytes)
        return std::nullopt;
    std::size_t position = 0;
    const auto days = readDate(text, position);
    if (!days || position >= text.size() || (text[position] != 'T' && text[position] != 't'))
        return std::nullopt;
    ++position;
    const auto hour = digits(text, position, 2);
    if (!hour || *hour > 23 || !expect(text, position, ':'))
        return std::nullopt;
    const auto minute = digits(text, position, 2);
    if (!minute || *minute > 59 || !expect(text, position, ':'))
        return std::nullopt;
    const auto second = digits(text, position, 2);
    if (!second || *second > 59)
        return std::nullopt;

    // The first three fraction digits are the ms; any further non-zero digit is a remainder that
    // matters only when cutting a time before 1970 toward zero.
    int fractionMs = 0;
    bool subMillisecondRemainder = false;
    if (position < text.size() && text[position] == '.') {
        ++position;
        std::size_t fractionDigits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            const int digit = text[position] - '0';
            if (fractionDigits < 3)
                fractionMs = fractionMs * 10 + digit;
            else if (digit != 0)
                subMillisecondRemainder = true;
            ++fractionDigits;
            ++position;
        }
        if (fractionDigits == 0)
            return std::nullopt;
        for (std::size_t i = fractionDigits; i < 3; ++i)
            fractionMs *= 10;
    }

    if (position >= text.size())
        return std::nullopt;
    int offsetSeconds = 0;
    const char zone = text[position++];
    if (zone == '+' || zone == '-') {
        const auto offsetHours = digits(text, position, 2);
        if (!offsetHours || *offsetHours > 23 || !expect(text, position, ':'))
            return std::nullopt;
        const auto offsetMinutes = digits(text, position, 2);
        if (!offsetMinutes || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (zone == '-' ? -1 : 1);
    } else if (zone != 'Z' && zone != 'z') {
        return std::nullopt;
    }
    if (position != text.size())
        return std::nullopt;

    const std::int64_t wholeSeconds =
        *days * 86'400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    std::int64_t ms = wholeSeconds * 1000 + fractionMs;
    if (ms < 0 && subMillisecondRemainder)
        ++ms;  // cut toward zero, as the remainder pulls a negative instant nearer to 1970
    return ms;
}

}  // namespace TembraCore::InternetDateTime
