#pragma once

#include <filesystem>
#include <string_view>

namespace TembraCore {

// A one-word file in the log folder telling the next launch whether this run stopped in order:
// "running" while the run lasts, "clean" once it has stopped in order.
class ExitDispositionMarker {
  public:
    enum class PreviousExit { firstLaunch, clean, notClean };

    // The marker is the file "exit-disposition" in the folder. Touches no file.
    explicit ExitDispositionMarker(const std::filesystem::path& directory);

    const std::filesystem::path& markerURL() const { return markerURL_; }

    // Judges the previous run from the marker, then marks this run as running. Never fails.
    PreviousExit beginRun() const;

    // Marks this run as stopped in order. Never fails.
    void markClean() const;

  private:
    void write(std::string_view word) const;

    std::filesystem::path markerURL_;
};

// The words of the launch line: "unknown (first launch)", "clean", "NOT clean (no stop marker)".
std::string_view logText(ExitDispositionMarker::PreviousExit previousExit);

}  // namespace TembraCore
