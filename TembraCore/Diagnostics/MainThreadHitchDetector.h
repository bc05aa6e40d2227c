#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace TembraCore {

// Decides when a burst of long main run-loop turns is worth one report. A pure value: the caller
// measures the turns and logs the reports; reports are rate-limited so that a minute of repeated
// hitches becomes a handful of summary lines.
class MainThreadHitchDetector {
  public:
    struct Config {
        double hitchThreshold = 0.05;        // seconds; a longer turn is a hitch
        double minimumReportInterval = 5.0;  // seconds between two reports

        bool operator==(const Config&) const = default;
    };

    struct Report {
        double longest = 0;  // seconds
        std::int64_t count = 0;
        double total = 0;  // seconds

        bool operator==(const Report&) const = default;
    };

    explicit MainThreadHitchDetector(Config config) : config_(config) {}

    // Takes the length of one turn in seconds and the current date; returns the window of hitches
    // collected since the last report when one is due.
    std::optional<Report> record(double duration, std::chrono::system_clock::time_point at);

    const Config& config() const { return config_; }
    const Report& window() const { return window_; }
    const std::optional<std::chrono::system_clock::time_point>& lastReport() const {
        return lastReport_;
    }
    std::int64_t lifetimeCount() const { return lifetimeCount_; }
    double lifetimeLongest() const { return lifetimeLongest_; }

    bool operator==(const MainThreadHitchDetector&) const = default;

  private:
    Config config_;
    Report window_;
    std::optional<std::chrono::system_clock::time_point> lastReport_;
    std::int64_t lifetimeCount_ = 0;
    double lifetimeLongest_ = 0;
};

}  // namespace TembraCore
