#pragma once

// What the auto-stop card shows and the actions it runs: an advisory while both sides have been
// quiet for half the window, a terminal offer with its countdown, and the short note that the
// recording was stopped. Values only; the card itself belongs to the notice views.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace TembraApp {

// Selects the card's wording.
enum class CaptureRegister { meeting, lecture };

struct AutoStopToastReason {
    struct ApplicationQuit {
        std::optional<std::string> displayName;
        bool operator==(const ApplicationQuit&) const = default;
    };
    struct Silence {
        std::int64_t seconds = 0;
        bool operator==(const Silence&) const = default;
    };
    std::variant<ApplicationQuit, Silence> value;
    bool operator==(const AutoStopToastReason&) const = default;
};

struct AutoStopToastCountdown {
    std::int64_t secondsRemaining = 0;
    double progress = 0;  // 0 at the start of the countdown, 1 when it fires
    std::int64_t windowSeconds = 30;
    bool operator==(const AutoStopToastCountdown&) const = default;
};

struct AutoStopToastKind {
    struct Advisory {
        std::optional<std::int64_t> silenceSeconds;
        bool operator==(const Advisory&) const = default;
    };
    struct Terminal {
        AutoStopToastReason reason;
        AutoStopToastCountdown countdown;
        bool operator==(const Terminal&) const = default;
    };
    struct Stopped {
        std::optional<std::string> title;
        bool operator==(const Stopped&) const = default;
    };
    std::variant<Advisory, Terminal, Stopped> value;

    bool isTerminal() const { return std::holds_alternative<Terminal>(value); }
    bool isStopped() const { return std::holds_alternative<Stopped>(value); }
    bool operator==(const AutoStopToastKind&) const = default;
};

struct AutoStopToastPresentation {
    AutoStopToastKind kind;
    CaptureRegister captureRegister = CaptureRegister::meeting;
    std::function<void()> onKeepRecording;
    std::function<void()> onStopNow;
    std::function<void()> onTurnOff;
    std::function<void(bool)> onEngagementChanged;  // true while the user engages with the card
};

}  // namespace TembraApp
