#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Calendar/CalendarNotifications.h"

namespace TembraCore {

class NotificationCenter;

// "tembra.personsChanged": people data changed; every screen showing people reloads.
inline constexpr std::string_view personsChangedNotification = "tembra.personsChanged";

namespace PersonNotificationKey {
// User-info key naming the one person that changed.
inline constexpr std::string_view personId = "personId";
}  // namespace PersonNotificationKey

// Tells the screens that people changed. Never fails.
class PersonNotifying {
  public:
    virtual ~PersonNotifying() = default;
    // `personId`: the one person that changed, or nothing when many may have.
    virtual void post(std::string_view name, const std::optional<std::string>& personId) const = 0;
};

// Posts with no sender on the given centre; without a person id the notice has no user info.
class DefaultPersonNotifier final : public PersonNotifying {
  public:
    // The centre must outlive the notifier; the application passes the default centre.
    explicit DefaultPersonNotifier(NotificationCenter& center) : center_(&center) {}

    void post(std::string_view name, const std::optional<std::string>& personId) const override;

    NotificationCenter& center() const { return *center_; }

  private:
    NotificationCenter* center_;
};

}  // namespace TembraCore
