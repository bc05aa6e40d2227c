#pragma once

#include <filesystem>

namespace TembraCore {

// The folders the host gives the application, in this order: the user's application-support folder,
// the log folder, the cache folder, the application's own support folder and the shared container
// that holds the data root.
class HostEnvironmentProviding {
  public:
    virtual ~HostEnvironmentProviding() = default;
    virtual std::filesystem::path applicationSupportDirectory() const = 0;
    virtual std::filesystem::path logsDirectory() const = 0;
    virtual std::filesystem::path cachesDirectory() const = 0;
    virtual std::filesystem::path appSupportDirectory() const = 0;
    virtual std::filesystem::path sharedContainerDirectory() const = 0;
};

}  // namespace TembraCore
