#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

class NotificationCenter;

// "tembra.calendarSyncCompleted": a sync pass of one calendar source stored changes.
inline constexpr std::string_view calendarSyncCompletedNotification =
    "tembra.calendarSyncCompleted";
// "tembra.connectedAccountsChanged": the set of connected calendar accounts, or the state of one,
// changed.
inline constexpr std::string_view connectedAccountsChangedNotification =
    "tembra.connectedAccountsChanged";

namespace CalendarNotificationKey {
// User-info key naming the source subject a calendar change concerns.
inline constexpr std::string_view sourceSub = "sourceSub";
}  // namespace CalendarNotificationKey

// How calendar services announce their changes. Never fails.
class CalendarNotifying {
  public:
    virtual ~CalendarNotifying() = default;
    // `sourceSub`: the source the change concerns; without one the notice has no user info.
    virtual void post(std::string_view name, const std::optional<std::string>& sourceSub) const = 0;
};

// Posts synchronously, with no sender, on the given centre.
class DefaultCalendarNotifier final : public CalendarNotifying {
  public:
    // The centre must outlive the notifier; the application passes the default centre.
    explicit DefaultCalendarNotifier(NotificationCenter& center) : center_(&center) {}

    void post(std::string_view name, const std::optional<std::string>& sourceSub) const override;

    NotificationCenter& center() const { return *center_; }

  private:
    NotificationCenter* center_;
};

}  // namespace TembraCore
