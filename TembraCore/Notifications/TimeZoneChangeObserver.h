#pragma once

// Turns the platform's time-change notifications into one `SystemTimeChange` per event: a change
// of the system zone's identifier, or a clock change (set by hand, a significant time change, or
// a zone notification that left the identifier as it was).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Async {
class Executor;
}

namespace TembraCore {

class NotificationCenter;

// The platform notification names this observer follows. The system-zone watcher of the
// presentation layer posts the first; the others come from the platform's time-change sources.
struct SystemTimeNotifications {
    static constexpr const char* timeZoneDidChange = "tembra.systemTimeZoneDidChange";
    static constexpr const char* clockDidChange = "tembra.systemClockDidChange";
    static constexpr const char* significantTimeChange =
        "UIApplicationSignificantTimeChangeNotification";
};

struct SystemTimeChange {
    struct Zone {
        std::string previous;  // zone identifiers
        std::string next;
        bool operator==(const Zone&) const = default;
    };
    struct Clock {
        bool operator==(const Clock&) const = default;
    };

    static SystemTimeChange zone(std::string previous, std::string next) {
        return {Zone{std::move(previous), std::move(next)}};
    }
    static SystemTimeChange clock() { return {Clock{}}; }

    // The zone change, or nothing for a clock change.
    const Zone* zoneChange() const { return std::get_if<Zone>(&value); }

    std::variant<Zone, Clock> value;
    bool operator==(const SystemTimeChange&) const = default;
};

class TimeZoneChangeObserver {
  public:
    using ZoneIdentifierSource = std::function<std::string()>;
    using ChangeHandler = std::function<void(const SystemTimeChange&)>;

    // Notifications are handled as jobs on `mainActor`, where `onChange` runs; the center and the
    // executor outlive the observer.
    TimeZoneChangeObserver(NotificationCenter& center, ZoneIdentifierSource systemZoneIdentifier,
                           ChangeHandler onChange, Async::Executor& mainActor);
    ~TimeZoneChangeObserver();
    TimeZoneChangeObserver(const TimeZoneChangeObserver&) = delete;
    TimeZoneChangeObserver& operator=(const TimeZoneChangeObserver&) = delete;

    // Registers for the three names once; later calls do nothing while registered.
    void start();
    void stop();
    bool isStarted() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace TembraCore
