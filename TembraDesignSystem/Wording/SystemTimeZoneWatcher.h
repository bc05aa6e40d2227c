#pragma once

// Follows the system's time zone through a watch on the local-time link. systemd-timedated sets a
// zone by re-pointing that link, as a zone set by hand or by another tool does, so the link is the
// one place every change shows. On a change it makes ICU read the zone anew and posts
// `didChangeNotification` on the default notification centre.

#include <memory>
#include <string>

#include "TembraCore/Notifications/TimeZoneChangeObserver.h"

namespace TembraDesignSystem {

class SystemTimeZoneWatcher {
  public:
    // The name the domain's time-change observer follows.
    static constexpr const char* didChangeNotification =
        TembraCore::SystemTimeNotifications::timeZoneDidChange;

    // Watches `localTimeLink` (the system's link by default). Needs a Qt event loop on the calling
    // thread; changes are reported on it.
    explicit SystemTimeZoneWatcher(std::string localTimeLink = "/etc/localtime");
    ~SystemTimeZoneWatcher();
    SystemTimeZoneWatcher(const SystemTimeZoneWatcher&) = delete;
    SystemTimeZoneWatcher& operator=(const SystemTimeZoneWatcher&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace TembraDesignSystem
