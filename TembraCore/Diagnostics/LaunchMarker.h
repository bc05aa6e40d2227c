#pragma once

#include <array>
#include <string>
#include <string_view>

#include "TembraCore/Build/BuildStamp.h"

namespace TembraCore {

// The moments of a launch that the launch measurement script finds in the log.
enum class LaunchMarker { firstRunReady, bootInteractive };

inline constexpr std::array<LaunchMarker, 2> allLaunchMarkers = {LaunchMarker::firstRunReady,
                                                                 LaunchMarker::bootInteractive};

// "first-run-ready" or "boot-interactive".
std::string_view rawValue(LaunchMarker marker);

namespace LaunchMarkerLog {

// "<marker> sha=g<revision>".
std::string line(LaunchMarker marker, std::string_view sha);
std::string line(LaunchMarker marker, const BuildStamp& stamp);

// Logs the marker's line at info on the "app" logger. Remembers nothing: the caller records each
// marker at most once per launch.
void record(LaunchMarker marker, const BuildStamp& stamp);

}  // namespace LaunchMarkerLog

}  // namespace TembraCore
