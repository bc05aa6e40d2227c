#include "TembraCore/Calendar/CalendarNotifications.h"

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

void DefaultCalendarNotifier::post(std::string_view name,
                                   const std::optional<std::string>& sourceSub) const {
    NotificationUserInfo userInfo;
    if (sourceSub)
        userInfo.emplace(std::string(CalendarNotificationKey::sourceSub), *sourceSub);
    center_->post(std::string(name), nullptr, std::move(userInfo));
}

}  // namespace TembraCore
