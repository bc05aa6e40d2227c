#pragma once

#include <string>

#include "Platform/Async/Task.h"

namespace TembraCore {

// Access tokens of a connected Google source, by its subject. Never logged.
class CalendarTokenProviding {
  public:
    virtual ~CalendarTokenProviding() = default;
    // A token usable now: the stored one while it has time left, else a refreshed one.
    virtual Async::Task<std::string> accessToken(std::string sourceSub) = 0;
    // A token refreshed whatever the stored one's expiry, after the server refused it.
    virtual Async::Task<std::string> refreshAccessToken(std::string sourceSub) = 0;
};

}  // namespace TembraCore
