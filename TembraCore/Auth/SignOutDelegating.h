#pragma once
// The full sign-out of the signed-in account, for services that must hand over to it.
#include "Platform/Async/Task.h"

namespace TembraCore {

class SignOutDelegating {
  public:
    virtual ~SignOutDelegating() = default;
    virtual Async::Task<void> signOut() = 0;
};

}  // namespace TembraCore
