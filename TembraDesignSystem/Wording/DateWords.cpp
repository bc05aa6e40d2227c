#include "TembraDesignSystem/Wording/DateWords.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/CalendarArithmetic.h"
#include "TembraDesignSystem/Wording/DateFormatterCache.h"

namespace TembraDesignSystem {

namespace date_words_detail {

using Cache = LockedDateFormatterCache;

LocalizedCalendar inUserLocale(const LocalizedCalendar& calendar) {
    return calendar.withLocale(UserLocale::identifier());
}

std::string formatted(const std::string& pattern, std::int64_t instantMs,
                      const LocalizedCalendar& calendar) {
    return Cache::string(Cache::Format{pattern}, inUserLocale(calendar), instantMs);
}

bool sameYear(std::int64_t a, std::int64_t b, const LocalizedCalendar& calendar) {
    const auto first = CalendarArithmetic::fields(calendar, a);
    const auto second = CalendarArithmetic::fields(calendar, b);
    return first && second && first->year == second->year;
}

bool sameMonth(std::int64_t a, std::int64_t b, const LocalizedCalendar& calendar) {
    const auto first = CalendarArithmetic::fields(calendar, a);
    const auto second = CalendarArithmetic::fields(calendar, b);
    return first && second && first->year == second->year && first->month == second->month;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace date_words_detail

using namespace date_words_detail;

std::string replacingSpecialSpaces(std::string text) {
    replaceAll(text, "\u202F", " ");
    replaceAll(text, "\u00A0", " ");
    return text;
}

std::string DateWords::monthDay(std::int64_t instantMs, std::int64_t referenceMs,
                                const LocalizedCalendar& calendar) {
    return formatted(sameYear(instantMs, referenceMs, calendar) ? "MMM d" : "MMM d, yyyy",
                     instantMs, calendar);
}

std::string DateWords::weekday(std::int64_t instantMs, Form form,
                               const LocalizedCalendar& calendar) {
    return formatted(form == Form::longForm ? "EEEE" : "EEE", instantMs, calendar);
}

std::string DateWords::shortWeekdayDate(std::int64_t instantMs, std::int64_t referenceMs,
                                        const LocalizedCalendar& calendar) {
    return formatted(sameYear(instantMs, referenceMs, calendar) ? "EEE, MMM d" : "EEE, MMM d, yyyy",
                     instantMs, calendar);
}

std::string DateWords::longWeekdayDate(std::int64_t instantMs, std::int64_t referenceMs,
                                       const LocalizedCalendar& calendar) {
    return formatted(
        sameYear(instantMs, referenceMs, calendar) ? "EEEE, MMMM d" : "EEEE, MMMM d, yyyy",
        instantMs, calendar);
}

std::string DateWords::mediumDate(std::int64_t instantMs, const LocalizedCalendar& calendar) {
    return Cache::string(Cache::Styles{DateFormatStyle::mediumStyle, DateFormatStyle::none},
                         inUserLocale(calendar), instantMs);
}

std::string DateWords::mediumDateTime(std::int64_t instantMs, const LocalizedCalendar& calendar) {
    return replacingSpecialSpaces(
        Cache::string(Cache::Styles{DateFormatStyle::mediumStyle, DateFormatStyle::shortStyle},
                      inUserLocale(calendar), instantMs));
}

std::string DateWords::dayNumber(std::int64_t instantMs, const LocalizedCalendar& calendar) {
    return formatted("d", instantMs, calendar);
}

std::string DateWords::year(std::int64_t instantMs, const LocalizedCalendar& calendar) {
    return formatted("yyyy", instantMs, calendar);
}

std::string DateWords::month(std::int64_t instantMs, Form form, const LocalizedCalendar& calendar) {
    return formatted(form == Form::longForm ? "MMMM" : "MMM", instantMs, calendar);
}

std::string DateWords::monthYear(std::int64_t instantMs, const LocalizedCalendar& calendar) {
    return formatted("MMMM yyyy", instantMs, calendar);
}

std::string DateWords::shortMonthYear(std::int64_t instantMs, const LocalizedCalendar& calendar) {
    return formatted("MMM yyyy", instantMs, calendar);
}

std::string DateWords::dayRange(std::int64_t startMs, std::int64_t endMs,
                                const LocalizedCalendar& calendar) {
    const std::string start = formatted("MMM d", startMs, calendar);
    const std::string end =
        formatted(sameMonth(startMs, endMs, calendar) ? "d" : "MMM d", endMs, calendar);
    return start + " \u2013 " + end;
}

std::pair<std::string, std::string> DateWords::dayRangeAndYear(std::int64_t startMs,
                                                               std::int64_t endMs,
                                                               const LocalizedCalendar& calendar) {
    return {dayRange(startMs, endMs, calendar) + " ", formatted("yyyy", endMs, calendar)};
}

std::pair<std::string, std::string> DateWords::monthAndYear(std::int64_t instantMs,
                                                            const LocalizedCalendar& calendar) {
    return {month(instantMs, Form::longForm, calendar) + " ",
            formatted("yyyy", instantMs, calendar)};
}

std::pair<std::string, std::string> DateWords::dayHeaderParts(std::int64_t instantMs,
                                                              std::int64_t referenceMs,
                                                              const LocalizedCalendar& calendar,
                                                              const std::string& localeId) {
    const LocalizedCalendar local = calendar.withLocale(localeId);
    const char* pattern =
        sameYear(instantMs, referenceMs, calendar) ? "EEEE, MMMM d" : "EEEE, MMMM d, yyyy";
    const std::string whole = Cache::string(Cache::Format{pattern}, local, instantMs);
    const std::string weekdayText = Cache::string(Cache::Format{"EEEE"}, local, instantMs);
    if (weekdayText.empty() || whole.compare(0, weekdayText.size(), weekdayText) != 0) {
        return {whole, ""};
    }
    // Skip the separator after the weekday: everything up to the next letter or digit.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(whole);
    int32_t at = icu::UnicodeString::fromUTF8(weekdayText).length();
    while (at < text.length() && !u_isalnum(text.char32At(at))) {
        at = text.moveIndex32(at, 1);
    }
    std::string first;
    std::string second;
    text.tempSubStringBetween(0, at).toUTF8String(first);
    text.tempSubString(at).toUTF8String(second);
    return {first, second};
}

std::pair<std::string, std::string> DateWords::dayHeaderParts(std::int64_t instantMs,
                                                              std::int64_t referenceMs,
                                                              const LocalizedCalendar& calendar) {
    return dayHeaderParts(instantMs, referenceMs, calendar, UserLocale::identifier());
}

RelativeDayClause::Words RelativeDayClause::Words::standard() {
    return {Strings::localized({"date.word.today", {}}),
            Strings::localized({"date.word.tomorrow", {}}),
            Strings::localized({"date.word.yesterday", {}})};
}

RelativeDayClause::Words RelativeDayClause::Words::lowercase() {
    return {Strings::localized({"date.word.today.lowercase", {}}),
            Strings::localized({"date.word.tomorrow.lowercase", {}}),
            Strings::localized({"date.word.yesterday.lowercase", {}})};
}

int RelativeDayClause::dayOffset(std::int64_t instantMs, std::int64_t referenceMs,
                                 const LocalizedCalendar& calendar) {
    return CalendarArithmetic::dayDifference(calendar, referenceMs, instantMs).value_or(0);
}

RelativeDayClause::Arm RelativeDayClause::arm(std::int64_t instantMs, std::int64_t referenceMs,
                                              const LocalizedCalendar& calendar, Reach reach) {
    const int offset = dayOffset(instantMs, referenceMs, calendar);
    if (offset == 0) {
        return Arm::today;
    }
    if (offset == 1) {
        return Arm::tomorrow;
    }
    const bool weekAhead = offset >= 2 && offset <= 6;
    const bool weekBehind = offset >= -6 && offset <= -2;
    switch (reach) {
        case Reach::none:
            return offset == -1 ? Arm::yesterday : Arm::absolute;
        case Reach::sixDays:
            if (weekAhead || weekBehind) {
                return Arm::weekday;
            }
            return offset == -1 ? Arm::yesterday : Arm::absolute;
        case Reach::sixDaysAhead:
            return weekAhead ? Arm::weekday : Arm::absolute;
    }
    return Arm::absolute;
}

std::string RelativeDayClause::text(std::int64_t instantMs, std::int64_t referenceMs,
                                    const LocalizedCalendar& calendar, const Words& words,
                                    Reach reach, DateWords::Form form, Absolute absolute) {
    switch (arm(instantMs, referenceMs, calendar, reach)) {
        case Arm::today:
            return words.today;
        case Arm::tomorrow:
            return words.tomorrow;
        case Arm::yesterday:
            return words.yesterday;
        case Arm::weekday:
            return DateWords::weekday(instantMs, form, calendar);
        case Arm::absolute:
            break;
    }
    switch (absolute) {
        case Absolute::absoluteDay:
            return DateWords::monthDay(instantMs, referenceMs, calendar);
        case Absolute::weekdayDate:
            return DateWords::shortWeekdayDate(instantMs, referenceMs, calendar);
        case Absolute::dayHeader:
            break;
    }
    return DateWords::longWeekdayDate(instantMs, referenceMs, calendar);
}

std::string meetingDayText(std::optional<std::int64_t> instantMs, std::int64_t referenceMs,
                           const LocalizedCalendar& calendar) {
    if (!instantMs) {
        return {};
    }
    return RelativeDayClause::text(*instantMs, referenceMs, calendar,
                                   RelativeDayClause::Words::standard(),
                                   RelativeDayClause::Reach::none, DateWords::Form::longForm,
                                   RelativeDayClause::Absolute::dayHeader);
}

}  // namespace TembraDesignSystem
