#include "TembraDesignSystem/Wording/DisplayCalendar.h"

#include <cstdint>
#include <mutex>

#include <unicode/locid.h>

#include "Platform/Async/Executor.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraDesignSystem/Wording/SystemTimeZoneWatcher.h"

namespace TembraDesignSystem {

namespace display_calendar_detail {

struct CacheState {
    std::mutex lock;
    std::shared_ptr<const TimeZoneResolving> resolver;
    std::optional<LocalizedCalendar> cached;
    // Counts the changes, so a calendar built across one is returned but not kept.
    std::uint64_t generation = 0;
};

CacheState& cacheState() {
    static CacheState state;
    return state;
}

void invalidateOnMainActor() {
    if (Async::MainActor::isCurrent()) {
        CachedCalendar::invalidate();
        return;
    }
    Async::MainActor::executor().post([] { CachedCalendar::invalidate(); });
}

// Registers once per process; the registrations live as long as the process.
void installObservers() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& center = TembraCore::NotificationCenter::defaultCenter();
        for (const char* name : {SystemTimeZoneWatcher::didChangeNotification,
                                 CachedCalendar::displayTimeContextChanged}) {
            center.addObserver(std::string(name), nullptr,
                               [](const TembraCore::Notification&) { invalidateOnMainActor(); });
        }
    });
}

}  // namespace display_calendar_detail

std::optional<LocalizedCalendar> LocalizedCalendar::inTimeZone(
    const std::string& zoneId, std::optional<std::string> localeId) {
    auto calendar = TembraCore::GregorianCalendar::inTimeZone(zoneId);
    if (!calendar) {
        return std::nullopt;
    }
    return LocalizedCalendar{*calendar, std::move(localeId)};
}

std::string UserLocale::identifier() {
    return icu::Locale::getDefault().getName();
}

void DisplayTimeZoneSeam::install(std::shared_ptr<const TimeZoneResolving> resolver) {
    auto& state = display_calendar_detail::cacheState();
    std::lock_guard guard(state.lock);
    state.resolver = std::move(resolver);
    state.cached.reset();
    ++state.generation;
}

std::shared_ptr<const TimeZoneResolving> DisplayTimeZoneSeam::resolver() {
    auto& state = display_calendar_detail::cacheState();
    std::lock_guard guard(state.lock);
    return state.resolver;
}

std::string DeviceCalendar::timeZone() {
    return TembraCore::GregorianCalendar::current().timeZoneId();
}

LocalizedCalendar CachedCalendar::current() {
    display_calendar_detail::installObservers();
    auto& state = display_calendar_detail::cacheState();
    std::unique_lock guard(state.lock);
    if (state.cached) {
        return *state.cached;
    }
    auto resolver = state.resolver;
    const std::uint64_t generation = state.generation;
    // The resolver is the application's: ask it without holding our lock.
    guard.unlock();
    std::optional<TembraCore::GregorianCalendar> zoned;
    if (resolver) {
        zoned = TembraCore::GregorianCalendar::inTimeZone(resolver->displayTimeZone());
    }
    // A zone ICU does not know shows times in the system's zone rather than in none.
    LocalizedCalendar built{zoned.value_or(TembraCore::GregorianCalendar::current()),
                            UserLocale::identifier()};
    guard.lock();
    if (state.generation == generation) {
        state.cached = built;
    }
    return built;
}

void CachedCalendar::invalidate() {
    auto& state = display_calendar_detail::cacheState();
    std::lock_guard guard(state.lock);
    state.cached.reset();
    ++state.generation;
}

}  // namespace TembraDesignSystem
