#include "TembraDesignSystem/Wording/DateFormatterCache.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace TembraDesignSystem {

namespace date_formatter_cache_detail {

using Shape = LockedDateFormatterCache::Shape;

struct Key {
    Shape shape;
    std::string zoneId;
    std::optional<std::string> calendarLocale;
    std::string localeId;
    auto operator<=>(const Key&) const = default;
};

struct Box {
    std::mutex lock;
    std::map<Key, std::unique_ptr<icu::DateFormat>> formatters;
    std::uint64_t created = 0;
};

Box& box() {
    static Box shared;
    return shared;
}

icu::DateFormat::EStyle icuStyle(DateFormatStyle style) {
    switch (style) {
        case DateFormatStyle::none:
            return icu::DateFormat::kNone;
        case DateFormatStyle::shortStyle:
            return icu::DateFormat::kShort;
        case DateFormatStyle::mediumStyle:
            return icu::DateFormat::kMedium;
        case DateFormatStyle::longStyle:
            return icu::DateFormat::kLong;
        case DateFormatStyle::fullStyle:
            return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::unique_ptr<icu::DateFormat> makeFormatter(const Shape& shape, const std::string& zoneId,
                                               const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> formatter;
    if (const auto* styles = std::get_if<LockedDateFormatterCache::Styles>(&shape)) {
        formatter.reset(icu::DateFormat::createDateTimeInstance(icuStyle(styles->date),
                                                                icuStyle(styles->time), locale));
    } else {
        icu::UnicodeString pattern;
        if (const auto* format = std::get_if<LockedDateFormatterCache::Format>(&shape)) {
            pattern = icu::UnicodeString::fromUTF8(format->pattern);
        } else {
            const auto& text = std::get<LockedDateFormatterCache::Template>(shape).text;
            std::unique_ptr<icu::DateTimePatternGenerator> generator(
                icu::DateTimePatternGenerator::createInstance(locale, status));
            if (U_FAILURE(status) || !generator) {
                return nullptr;
            }
            pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(text), status);
        }
        formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    }
    if (U_FAILURE(status) || !formatter) {
        return nullptr;
    }
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)), locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    formatter->adoptCalendar(calendar.release());
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)));
    return formatter;
}

}  // namespace date_formatter_cache_detail

std::string LockedDateFormatterCache::string(const Shape& shape, const LocalizedCalendar& calendar,
                                             std::int64_t instantMs) {
    using namespace date_formatter_cache_detail;
    const std::string localeId = calendar.localeId.value_or(UserLocale::identifier());
    Key key{shape, calendar.timeZoneId(), calendar.localeId, localeId};
    auto& shared = box();
    std::lock_guard guard(shared.lock);
    auto found = shared.formatters.find(key);
    if (found == shared.formatters.end()) {
        auto formatter = makeFormatter(shape, key.zoneId, icu::Locale(localeId.c_str()));
        if (!formatter) {
            return {};
        }
        ++shared.created;
        if (shared.formatters.size() >= maximumFormatters) {
            shared.formatters.clear();
        }
        found = shared.formatters.emplace(std::move(key), std::move(formatter)).first;
    }
    icu::UnicodeString text;
    found->second->format(static_cast<UDate>(instantMs), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string LockedDateFormatterCache::string(const std::string& templateText,
                                             const LocalizedCalendar& calendar,
                                             std::int64_t instantMs) {
    return string(Shape{Template{templateText}}, calendar, instantMs);
}

std::uint64_t LockedDateFormatterCache::formattersCreated() {
    auto& shared = date_formatter_cache_detail::box();
    std::lock_guard guard(shared.lock);
    return shared.created;
}

}  // namespace TembraDesignSystem
