#include "TembraCore/Notifications/DisplayTimeZone.h"

#include <string_view>
#include <utility>

#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {
namespace display_time_zone_detail {

constexpr std::string_view systemValue = "system";

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace display_time_zone_detail

std::string DisplayTimeZone::resolve(const std::string& fallback) const {
    if (identifier_ && GregorianCalendar::inTimeZone(*identifier_))
        return *identifier_;
    return fallback;
}

DisplayTimeZonePreferenceStore::DisplayTimeZonePreferenceStore(
    std::shared_ptr<AppPrefsRepository> prefs, NotificationCenter& center)
    : prefs_(std::move(prefs)), center_(&center) {}

DisplayTimeZone DisplayTimeZonePreferenceStore::current() const {
    std::optional<std::string> stored;
    try {
        stored = prefs_->value(key);
    } catch (...) {
        log_.warn("display time-zone preference read failed; using default followSystem");
        return DisplayTimeZone::followSystem();
    }
    if (!stored)
        return DisplayTimeZone::followSystem();
    const auto identifier = display_time_zone_detail::trimmed(*stored);
    if (identifier.empty() || identifier == display_time_zone_detail::systemValue)
        return DisplayTimeZone::followSystem();
    return DisplayTimeZone::pinned(std::string(identifier));
}

void DisplayTimeZonePreferenceStore::set(const DisplayTimeZone& zone) const {
    const auto& pinned = zone.pinnedIdentifier();
    prefs_->insert(
        AppPref{key, pinned ? *pinned : std::string(display_time_zone_detail::systemValue), 0});
    center_->post(displayTimeContextChanged);
}

std::string DisplayTimeZonePreferenceStore::displayTimeZone() const {
    return current().resolve(GregorianCalendar::current().timeZoneId());
}

GregorianCalendar DisplayTimeZonePreferenceStore::calendar() const {
    if (auto calendar = GregorianCalendar::inTimeZone(displayTimeZone()))
        return *calendar;
    return GregorianCalendar::current();
}

}  // namespace TembraCore
