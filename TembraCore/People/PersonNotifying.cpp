#include "TembraCore/People/PersonNotifying.h"

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

void DefaultPersonNotifier::post(std::string_view name,
                                 const std::optional<std::string>& personId) const {
    NotificationUserInfo userInfo;
    if (personId)
        userInfo.emplace(std::string(PersonNotificationKey::personId), *personId);
    center_->post(std::string(name), nullptr, std::move(userInfo));
}

}  // namespace TembraCore
