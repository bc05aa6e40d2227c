#include "TembraDesignSystem/Wording/DurationWords.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

namespace duration_words_detail {

std::string worded(const char* key, std::initializer_list<std::int64_t> values) {
    LocalizedKey localized{key, {}};
    for (const auto value : values) {
        localized.arguments.push_back(std::to_string(value));
    }
    return Strings::localized(localized);
}

// A double of whole minutes as a count, held inside the 64-bit range.
std::int64_t clampedCount(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

}  // namespace duration_words_detail

using namespace duration_words_detail;

std::string DurationWords::minutes(std::int64_t minutes) {
    const std::int64_t m = std::max<std::int64_t>(minutes, 0);
    if (minutes <= 59) {
        return worded("time.duration.min %lld", {m});
    }
    const std::int64_t hours = m / 60;
    const std::int64_t rest = m % 60;
    return rest != 0 ? worded("time.duration.hrMin %lld %lld", {hours, rest})
                     : worded("time.duration.hr %lld", {hours});
}

std::string DurationWords::seconds(std::int64_t seconds) {
    const std::int64_t s = std::max<std::int64_t>(seconds, 0);
    if (seconds < 60) {
        return worded("time.duration.sec %lld", {s});
    }
    if (seconds < 3600 && s % 60 != 0) {
        return worded("time.duration.minSec %lld %lld", {s / 60, s % 60});
    }
    return minutes(s / 60);
}

std::string DurationWords::roundedMinutes(std::int64_t seconds) {
    const std::int64_t rounded = clampedCount(std::round(static_cast<double>(seconds) / 60.0));
    return minutes(std::max<std::int64_t>(rounded, 1));
}

std::string RelativeInterval::futureWords(std::int64_t minutes) {
    if (minutes < 1) {
        return nowText();
    }
    return Strings::localized({"time.relative.future %@", {DurationWords::minutes(minutes)}});
}

std::string RelativeInterval::pastWords(std::int64_t minutes) {
    if (minutes < 1) {
        return nowText();
    }
    return Strings::localized({"time.relative.past %@", {DurationWords::minutes(minutes)}});
}

std::int64_t RelativeInterval::minutesUntil(std::int64_t instantMs, std::int64_t nowMs) {
    const double seconds =
        static_cast<double>(instantMs) / 1000.0 - static_cast<double>(nowMs) / 1000.0;
    return clampedCount(std::ceil(seconds / 60.0));
}

std::string RelativeInterval::untilText(std::optional<std::int64_t> instantMs, std::int64_t nowMs) {
    if (!instantMs) {
        return nowText();
    }
    return futureWords(minutesUntil(*instantMs, nowMs));
}

std::string RelativeInterval::nowText() {
    return Strings::localized({"time.relative.now", {}});
}

}  // namespace TembraDesignSystem
