#include "TembraDesignSystem/Wording/TimeWords.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "TembraDesignSystem/Wording/CalendarArithmetic.h"
#include "TembraDesignSystem/Wording/DateFormatterCache.h"
#include "TembraDesignSystem/Wording/DateWords.h"

namespace TembraDesignSystem {

namespace time_words_detail {

constexpr const char* enDash = "\u2013";

std::string trimmedWhiteSpace(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && u_isUWhiteSpace(unicode.char32At(start))) {
        start = unicode.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t previous = unicode.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(unicode.char32At(previous))) {
            break;
        }
        end = previous;
    }
    std::string out;
    unicode.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

std::string firstLetterLowercased(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    if (unicode.isEmpty()) {
        return {};
    }
    icu::UnicodeString first = unicode.tempSubStringBetween(0, unicode.moveIndex32(0, 1));
    first.toLower(icu::Locale::getRoot());
    std::string out;
    first.toUTF8String(out);
    return out;
}

std::string templated(const char* pattern, std::int64_t instantMs,
                      const LocalizedCalendar& calendar) {
    return replacingSpecialSpaces(LockedDateFormatterCache::string(pattern, calendar, instantMs));
}

}  // namespace time_words_detail

using namespace time_words_detail;

TimeWords::Parts TimeWords::parts(std::int64_t instantMs, const LocalizedCalendar& calendar,
                                  const std::string& localeId, bool hourOnly) {
    const LocalizedCalendar local = calendar.withLocale(localeId);
    Parts out;
    out.whole = templated(hourOnly ? "j" : "j:mm", instantMs, local);
    const std::string meridiem = templated("a", instantMs, local);
    const auto size = meridiem.size();
    if (!meridiem.empty() && out.whole.size() >= size &&
        out.whole.compare(out.whole.size() - size, size, meridiem) == 0) {
        out.digits = trimmedWhiteSpace(out.whole.substr(0, out.whole.size() - size));
        out.meridiem = meridiem;
        out.placement = Placement::suffix;
    } else if (!meridiem.empty() && out.whole.compare(0, size, meridiem) == 0) {
        out.digits = trimmedWhiteSpace(out.whole.substr(size));
        out.meridiem = meridiem;
        out.placement = Placement::prefix;
    } else {
        out.digits = out.whole;
        out.placement = Placement::none;
    }
    return out;
}

std::string TimeWords::clock(std::int64_t instantMs, const LocalizedCalendar& calendar,
                             ClockStyle style, const std::string& localeId) {
    switch (style) {
        case ClockStyle::standard:
            return parts(instantMs, calendar, localeId, false).whole;
        case ClockStyle::bare:
            return parts(instantMs, calendar, localeId, false).digits;
        case ClockStyle::meridiemOnly:
            return parts(instantMs, calendar, localeId, false).meridiem;
        case ClockStyle::hour:
            return templated("j", instantMs, calendar.withLocale(localeId));
        case ClockStyle::compact:
            break;
    }
    const auto wall = CalendarArithmetic::fields(calendar, instantMs);
    const Parts split = parts(instantMs, calendar, localeId, wall && wall->minute == 0);
    const std::string letter = firstLetterLowercased(split.meridiem);
    switch (split.placement) {
        case Placement::suffix:
            return split.digits + letter;
        case Placement::prefix:
            return letter + split.digits;
        case Placement::none:
            break;
    }
    return split.digits;
}

std::string TimeWords::clock(std::int64_t instantMs, const LocalizedCalendar& calendar,
                             ClockStyle style) {
    return clock(instantMs, calendar, style, UserLocale::identifier());
}

std::string TimeWords::range(std::int64_t startMs, std::optional<std::int64_t> endMs,
                             const LocalizedCalendar& calendar, RangeStyle style,
                             const std::string& localeId) {
    const Parts start = parts(startMs, calendar, localeId, false);
    if (!endMs) {
        return style == RangeStyle::bare ? start.digits : start.whole;
    }
    const Parts end = parts(*endMs, calendar, localeId, false);
    const std::string spacedDash = std::string(" ") + enDash + " ";
    switch (style) {
        case RangeStyle::full:
            return start.whole + spacedDash + end.whole;
        case RangeStyle::tight:
            if (start.placement != end.placement || start.meridiem != end.meridiem) {
                return start.whole + enDash + end.whole;
            }
            switch (start.placement) {
                case Placement::suffix:
                    return start.digits + enDash + end.whole;
                case Placement::prefix:
                    return start.whole + enDash + end.digits;
                case Placement::none:
                    return start.digits + enDash + end.digits;
            }
            break;
        case RangeStyle::spaced:
            return start.digits + spacedDash + end.whole;
        case RangeStyle::bare:
            return start.digits + spacedDash + end.digits;
    }
    return start.whole + spacedDash + end.whole;
}

std::string TimeWords::range(std::int64_t startMs, std::optional<std::int64_t> endMs,
                             const LocalizedCalendar& calendar, RangeStyle style) {
    return range(startMs, endMs, calendar, style, UserLocale::identifier());
}

std::optional<std::int64_t> TimeWords::referenceMs(int minuteOfDay,
                                                   const LocalizedCalendar& calendar) {
    if (minuteOfDay < 0 || minuteOfDay >= 24 * 60) {
        return std::nullopt;
    }
    return CalendarArithmetic::wallDate(calendar, 2001, 1, 1, minuteOfDay / 60, minuteOfDay % 60);
}

std::string meetingClockText(std::optional<std::int64_t> instantMs) {
    if (!instantMs) {
        return {};
    }
    return TimeWords::parts(*instantMs, CachedCalendar::current(), UserLocale::identifier(), false)
        .whole;
}

std::string meetingTimeRangeText(std::optional<std::int64_t> startMs,
                                 std::optional<std::int64_t> endMs) {
    if (!startMs) {
        return {};
    }
    const LocalizedCalendar calendar = CachedCalendar::current();
    const std::string locale = UserLocale::identifier();
    std::string text = TimeWords::parts(*startMs, calendar, locale, false).whole;
    if (endMs) {
        text += std::string(" ") + enDash + " " +
                TimeWords::parts(*endMs, calendar, locale, false).whole;
    }
    return text;
}

std::optional<std::string> eventTimeRangeText(std::optional<std::int64_t> startMs,
                                              std::optional<std::int64_t> endMs, bool isAllDay) {
    if (!startMs || isAllDay) {
        return std::nullopt;
    }
    return meetingTimeRangeText(startMs, endMs);
}

}  // namespace TembraDesignSystem
