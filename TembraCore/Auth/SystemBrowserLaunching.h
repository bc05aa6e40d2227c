#pragma once

#include <functional>
#include <string>

#include "Platform/Async/Task.h"

namespace TembraCore {

// Runs one browser authorization: the port picks the redirect URI (a loopback address whose path
// is "/callback"), calls `buildURL` with it before opening anything, opens the address `buildURL`
// returned in the user's browser and returns the full redirect address that came back, query
// included. Waiting, its deadline and cancellation are the port's; its failures reach the caller
// unchanged.
class SystemBrowserLaunching {
  public:
    // Redirect URI in, authorization address out; never fails, callable from any thread.
    using BuildURL = std::function<std::string(const std::string& redirectURI)>;

    virtual ~SystemBrowserLaunching() = default;
    virtual Async::Task<std::string> launch(BuildURL buildURL) = 0;
};

}  // namespace TembraCore
