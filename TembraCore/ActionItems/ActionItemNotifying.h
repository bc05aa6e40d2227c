#pragma once

#include <cstdint>
#include <string_view>

namespace TembraCore {

class NotificationCenter;

// "tembra.actionItemsChanged": posted after a committed change to the action items, with the
// number of open live items under "pendingCount" so badges need not count again.
inline constexpr std::string_view actionItemsChangedNotification = "tembra.actionItemsChanged";
inline constexpr std::string_view actionItemsPendingCountKey = "pendingCount";

// Told after each committed change to the action items. Never fails.
class ActionItemNotifying {
  public:
    virtual ~ActionItemNotifying() = default;
    // `pendingCount`: the open live items (not completed, not deleted) of the whole account.
    virtual void actionItemsChanged(std::int64_t pendingCount) const = 0;
};

// Posts "tembra.actionItemsChanged" with no sender on the given centre.
class DefaultActionItemNotifier final : public ActionItemNotifying {
  public:
    // The centre must outlive the notifier; callers pass the process's default centre.
    explicit DefaultActionItemNotifier(NotificationCenter& center) : center_(&center) {}

    void actionItemsChanged(std::int64_t pendingCount) const override;

    NotificationCenter& center() const { return *center_; }

  private:
    NotificationCenter* center_;
};

}  // namespace TembraCore
