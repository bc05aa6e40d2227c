#include "TembraCore/ActionItems/ActionItemNotifying.h"

#include <string>

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

void DefaultActionItemNotifier::actionItemsChanged(std::int64_t pendingCount) const {
    center_->post(std::string(actionItemsChangedNotification), nullptr,
                  {{std::string(actionItemsPendingCountKey), pendingCount}});
}

}  // namespace TembraCore
