#pragma once

// What the account screens hand back to the application: the outcome of a password change and the
// account security actions. The account screens' own work gives the actions their operations.

namespace TembraDesignSystem {

enum class ChangePasswordOutcome { success, invalidCurrent, tooShort, unchanged, failed };

class AccountSecurityActions {
  public:
    virtual ~AccountSecurityActions() = default;
};

}  // namespace TembraDesignSystem
