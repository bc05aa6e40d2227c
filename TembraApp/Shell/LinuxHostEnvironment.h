#pragma once

#include <functional>
#include <optional>

#include "TembraCore/Host/HostEnvironmentProviding.h"

namespace TembraApp {

// The desktop host's folders, after the XDG base directories: application support is
// $XDG_DATA_HOME, logs live in $XDG_STATE_HOME/Tembra and caches in $XDG_CACHE_HOME/Tembra. There
// is no application-group container on Linux, so the shared container is the application-support
// folder itself and the data root is $XDG_DATA_HOME/Tembra.
class LinuxHostEnvironment final : public TembraCore::HostEnvironmentProviding {
  public:
    using Environment = std::function<const char*(const char*)>;

    // Nothing when neither the XDG variables nor HOME name an absolute folder.
    static std::optional<LinuxHostEnvironment> fromEnvironment(const Environment& environment);
    static std::optional<LinuxHostEnvironment> current();

    std::filesystem::path applicationSupportDirectory() const override { return dataHome_; }
    std::filesystem::path logsDirectory() const override { return stateHome_ / "Tembra"; }
    std::filesystem::path cachesDirectory() const override { return cacheHome_ / "Tembra"; }
    std::filesystem::path appSupportDirectory() const override { return dataHome_ / "Tembra"; }
    std::filesystem::path sharedContainerDirectory() const override { return dataHome_; }
    // Where older layouts kept the data root: "Tembra" inside the application's own support
    // folder. Here that folder is the data root itself, so the old root lies inside the current
    // one; the app-group relocation empties it into its parent and removes it once empty.
    std::filesystem::path legacyDataRoot() const { return appSupportDirectory() / "Tembra"; }

  private:
    LinuxHostEnvironment(std::filesystem::path dataHome, std::filesystem::path stateHome,
                         std::filesystem::path cacheHome);

    std::filesystem::path dataHome_;
    std::filesystem::path stateHome_;
    std::filesystem::path cacheHome_;
};

}  // namespace TembraApp
