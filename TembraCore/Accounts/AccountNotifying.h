#pragma once

#include <string_view>

namespace TembraCore {

class NotificationCenter;

// "tembra.accountDeleted": an account was removed from this device (a complete deletion run).
inline constexpr std::string_view accountDeletedNotification = "tembra.accountDeleted";
// "tembra.allUserDataDeleted": the signed-in account's data was deleted; services reload.
inline constexpr std::string_view allUserDataDeletedNotification = "tembra.allUserDataDeleted";

// How the account jobs announce their outcome. The name alone is the message: no sender and no
// user info, so observers read their own state again. Never fails.
class AccountNotifying {
  public:
    virtual ~AccountNotifying() = default;
    virtual void post(std::string_view name) const = 0;
};

// Posts on the given centre, synchronously on the calling thread; usable from any thread.
class DefaultAccountNotifier final : public AccountNotifying {
  public:
    // The centre must outlive the notifier; the application passes the default centre.
    explicit DefaultAccountNotifier(NotificationCenter& center) : center_(&center) {}

    void post(std::string_view name) const override;

    NotificationCenter& center() const { return *center_; }

  private:
    NotificationCenter* center_;
};

}  // namespace TembraCore
