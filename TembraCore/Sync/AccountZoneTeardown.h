#pragma once

#include <string>

#include "Platform/Async/Task.h"

namespace TembraCore {

// Removes an account's cloud zone when the account leaves the device. Any failure is thrown; the
// deletion job then keeps the account so a later run tries again.
class AccountZoneTeardown {
  public:
    virtual ~AccountZoneTeardown() = default;
    virtual Async::Task<void> tearDownZone(std::string zoneName) = 0;
};

}  // namespace TembraCore
