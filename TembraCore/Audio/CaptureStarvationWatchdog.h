#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace TembraCore {

// Decides from two clock readings when a microphone leg that stopped delivering chunks is starved,
// when to restart it, when a restart worked and when to give the leg up. A plain value without a
// clock: the caller passes monotonic milliseconds in and carries the answer out.
class CaptureStarvationWatchdog {
  public:
    struct Configuration {
        std::int64_t starvationWindowMs = 3000;
        int maxConsecutiveRestarts = 3;
        std::int64_t healthyRunMs = 30000;

        static Configuration defaultConfiguration() { return {}; }
        bool operator==(const Configuration&) const = default;
    };

    struct Action {
        enum class Kind { restart, recovered, giveUp };
        Kind kind = Kind::restart;
        int attempt = 0;                // restart: 1-based number in a row
        int afterRestarts = 0;          // recovered, giveUp
        std::int64_t starvedForMs = 0;  // restart, giveUp

        static Action restart(int attempt, std::int64_t starvedForMs) {
            return {Kind::restart, attempt, 0, starvedForMs};
        }
        static Action recovered(int afterRestarts) {
            return {Kind::recovered, 0, afterRestarts, 0};
        }
        static Action giveUp(int afterRestarts, std::int64_t starvedForMs) {
            return {Kind::giveUp, 0, afterRestarts, starvedForMs};
        }
        bool operator==(const Action&) const = default;
    };

    CaptureStarvationWatchdog()
        : CaptureStarvationWatchdog(Configuration::defaultConfiguration()) {}
    explicit CaptureStarvationWatchdog(Configuration configuration)
        : configuration_(configuration) {}

    const Configuration& configuration() const { return configuration_; }
    bool hasGivenUp() const { return hasGivenUp_; }
    int consecutiveRestarts() const { return consecutiveRestarts_; }
    std::optional<std::int64_t> lastRestartAtMs() const { return lastRestartAtMs_; }
    bool recoveryPending() const { return recoveryPending_; }

    // Both arguments are milliseconds of the same monotonic clock. A restart counts as activity:
    // the leg gets a full window after each one.
    std::optional<Action> evaluate(std::int64_t nowMs, std::int64_t lastFrameAtMs);

    // Milliseconds on the monotonic clock that stops while the computer sleeps, since the
    // function was made. Callable from any thread.
    static std::function<std::int64_t()> monotonicMillisecondsClock();

    bool operator==(const CaptureStarvationWatchdog&) const = default;

  private:
    Configuration configuration_;
    int consecutiveRestarts_ = 0;
    bool hasGivenUp_ = false;
    std::optional<std::int64_t> lastRestartAtMs_;
    bool recoveryPending_ = false;
};

}  // namespace TembraCore
