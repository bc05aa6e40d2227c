#include "TembraCore/Accounts/AccountNotifying.h"

#include <string>

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

void DefaultAccountNotifier::post(std::string_view name) const {
    center_->post(std::string(name));
}

}  // namespace TembraCore
