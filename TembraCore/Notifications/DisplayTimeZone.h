#pragma once

// The display time zone: the zone every day-bucketed surface and clock text is computed in. The
// user may pin a fixed zone (while travelling, say) or follow the system's zone. Every change of
// the display day or zone is announced by one in-process notification, `displayTimeContextChanged`.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;
class NotificationCenter;

// Posted, with no object and no user info, whenever the display day or display zone changes.
inline constexpr const char* displayTimeContextChanged = "tembra.displayTimeContextChanged";

class DisplayTimeZone {
  public:
    static DisplayTimeZone followSystem() { return DisplayTimeZone(std::nullopt); }
    static DisplayTimeZone pinned(std::string identifier) {
        return DisplayTimeZone(std::move(identifier));
    }

    bool isFollowSystem() const { return !identifier_; }
    // The pinned zone's identifier (an ICU/IANA name, not checked); nothing when following.
    const std::optional<std::string>& pinnedIdentifier() const { return identifier_; }

    // The zone identifier to use: `fallback` when following the system or when ICU knows no zone
    // by the pinned identifier.
    std::string resolve(const std::string& fallback) const;

    bool operator==(const DisplayTimeZone&) const = default;

  private:
    explicit DisplayTimeZone(std::optional<std::string> identifier)
        : identifier_(std::move(identifier)) {}

    std::optional<std::string> identifier_;
};

// Answers the zone in which to show times.
class TimeZoneResolving {
  public:
    virtual ~TimeZoneResolving() = default;
    // An ICU zone identifier such as "Europe/Berlin".
    virtual std::string displayTimeZone() const = 0;
};

// The device-wide "display_time_zone" row of `app_prefs`: the pinned identifier, or "system".
class DisplayTimeZonePreferenceStore final : public TimeZoneResolving {
  public:
    static constexpr const char* key = "display_time_zone";

    // `center` receives the change notification of `set` and must outlive the store.
    DisplayTimeZonePreferenceStore(std::shared_ptr<AppPrefsRepository> prefs,
                                   NotificationCenter& center);

    // Never fails: a failed read follows the system, with a warn line.
    DisplayTimeZone current() const;
    // Stores the zone and then announces the change; throws the write error, announcing nothing.
    void set(const DisplayTimeZone& zone) const;
    // The pinned zone when ICU knows it, else the system's current zone.
    std::string displayTimeZone() const override;
    // The Gregorian calendar in `displayTimeZone()`.
    GregorianCalendar calendar() const;

  private:
    std::shared_ptr<AppPrefsRepository> prefs_;
    NotificationCenter* center_;
    TembraLogger log_{"time"};
};

}  // namespace TembraCore

template <>
struct std::hash<TembraCore::DisplayTimeZone> {
    std::size_t operator()(const TembraCore::DisplayTimeZone& zone) const noexcept {
        // A marker keeps "following" apart from every pinned identifier, the empty one included.
        const auto& identifier = zone.pinnedIdentifier();
        if (!identifier)
            return 0;
        return std::hash<std::string>{}(*identifier) * 31 + 1;
    }
};
