#include "TembraApp/Shell/LinuxHostEnvironment.h"

#include <cstdlib>

namespace TembraApp {

namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it names an absolute path; otherwise the default under HOME.
std::optional<fs::path> baseDirectory(const LinuxHostEnvironment::Environment& environment,
                                      const char* variable, const fs::path& underHome) {
    if (const char* value = environment(variable); value != nullptr && value[0] == '/') {
        return fs::path(value);
    }
    const char* home = environment("HOME");
    if (home == nullptr || home[0] != '/')
        return std::nullopt;
    return fs::path(home) / underHome;
}

}  // namespace

LinuxHostEnvironment::LinuxHostEnvironment(fs::path dataHome, fs::path stateHome,
                                           fs::path cacheHome)
    : dataHome_(std::move(dataHome)),
      stateHome_(std::move(stateHome)),
      cacheHome_(std::move(cacheHome)) {}

std::optional<LinuxHostEnvironment> LinuxHostEnvironment::fromEnvironment(
    const Environment& environment) {
    auto data = baseDirectory(environment, "XDG_DATA_HOME", ".local/share");
    auto state = baseDirectory(environment, "XDG_STATE_HOME", ".local/state");
    auto cache = baseDirectory(environment, "XDG_CACHE_HOME", ".cache");
    if (!data || !state || !cache)
        return std::nullopt;
    return LinuxHostEnvironment(std::move(*data), std::move(*state), std::move(*cache));
}

std::optional<LinuxHostEnvironment> LinuxHostEnvironment::current() {
    return fromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace TembraApp
