#pragma once

#include <chrono>
#include <optional>

namespace TembraCore {

// Decides, from the time of the main thread's last answer to a ping, when the main thread has
// become unresponsive and when it has recovered. A pure value: the watchdog ticks it under its
// own lock and logs the events.
class MainThreadStallDetector {
  public:
    struct Config {
        double stallThreshold = 2.0;          // seconds without an answer
        double minimumReportInterval = 30.0;  // seconds between two unresponsive events

        bool operator==(const Config&) const = default;
    };

    struct Event {
        enum class Kind { unresponsive, recovered };

        Kind kind = Kind::unresponsive;
        // unresponsive: seconds since the last answer; recovered: the gap between the last
        // answer before the stall and the first answer after it.
        double seconds = 0;

        static Event unresponsive(double seconds) { return {Kind::unresponsive, seconds}; }
        static Event recovered(double seconds) { return {Kind::recovered, seconds}; }

        bool operator==(const Event&) const = default;
    };

    explicit MainThreadStallDetector(Config config) : config_(config) {}

    std::optional<Event> evaluate(std::chrono::system_clock::time_point now,
                                  std::chrono::system_clock::time_point lastPong);

    const Config& config() const { return config_; }
    const std::optional<std::chrono::system_clock::time_point>& stalledSincePong() const {
        return stalledSincePong_;
    }
    const std::optional<std::chrono::system_clock::time_point>& lastReport() const {
        return lastReport_;
    }

    bool operator==(const MainThreadStallDetector&) const = default;

  private:
    Config config_;
    std::optional<std::chrono::system_clock::time_point> stalledSincePong_;
    std::optional<std::chrono::system_clock::time_point> lastReport_;
};

}  // namespace TembraCore
