#pragma once

// Which processes use audio, as the sound server sees them: playback streams (sink inputs) give
// output, recording streams (source outputs) give input, each counting while it is not corked.
// A process is named by its Flatpak app id when it runs sandboxed, else by its executable, and
// mapped to the meeting-app catalogue where it matches. Our own streams are left out. The
// frontmost application is the X11 active window's process; on Wayland there is none, so a
// browser (which must be frontmost to qualify) never becomes a candidate there.

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/MeetingFlow/MeetingAppSignals.h"

namespace TembraApp::LinuxProcessAudio {

// Streams past this are ignored.
inline constexpr std::size_t maxStreams = 1024;

// Blocking, at most about two seconds; none when the sound server cannot be reached or listed.
std::optional<std::vector<TembraCore::ProcessAudioReading>> readProcesses();

// The name a process goes by in the catalogue: its catalogue identifier when it is a catalogued
// application, else its Flatpak app id or executable name; none when nothing tells. The executable
// the client declared to the sound server wins over /proc, whose pid a sandbox may have renumbered.
std::optional<std::string> catalogueName(std::optional<long> pid,
                                         std::optional<std::string> declaredBinary);
TembraCore::LinuxProcessIdentity identity(std::optional<std::string> flatpakAppId,
                                          std::string binaryName);

// Blocking; none without an X server, without an active window or on Wayland.
std::optional<std::string> frontmostBundleId();

}  // namespace TembraApp::LinuxProcessAudio
