#pragma once

// The auto-stop toast: the silence advisory, the countdown before a recording is stopped, and the
// notice that one was stopped, each as one notice card. The application's toast controller owns
// the timers and builds a new toast at every change, each second of a countdown included.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmRequest.h"
#include "TembraDesignSystem/Notices/TembraNoticeCard.h"

namespace TembraDesignSystem {

struct AutoStopToastReason {
    struct ApplicationQuit {
        std::optional<std::string> appName;  // absent when the application is not known
        friend bool operator==(const ApplicationQuit&, const ApplicationQuit&) = default;
    };
    struct Silence {
        std::int64_t seconds = 0;  // how long the recording has been silent
        friend bool operator==(const Silence&, const Silence&) = default;
    };
    std::variant<ApplicationQuit, Silence> value;
    friend bool operator==(const AutoStopToastReason&, const AutoStopToastReason&) = default;
};

struct AutoStopToastCountdown {
    std::int64_t secondsRemaining = 0;  // whole seconds left before the stop
    double progress = 0;                // elapsed share of the window, 0...1
    std::int64_t windowSeconds = 0;
    friend bool operator==(const AutoStopToastCountdown&, const AutoStopToastCountdown&) = default;
};

struct AutoStopToastKind {
    struct Advisory {
        std::int64_t silentSeconds = 0;
        friend bool operator==(const Advisory&, const Advisory&) = default;
    };
    struct Terminal {
        AutoStopToastReason reason;
        AutoStopToastCountdown countdown;
        friend bool operator==(const Terminal&, const Terminal&) = default;
    };
    struct Stopped {
        std::optional<std::string> title;  // the stopped recording's title
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    // What decides the panel's size: the countdown of a terminal toast is left out, so a tick
    // does not measure the panel again.
    struct SizeIdentity {
        std::variant<Advisory, AutoStopToastReason, Stopped> value;
        friend bool operator==(const SizeIdentity&, const SizeIdentity&) = default;
    };

    std::variant<Advisory, Terminal, Stopped> value;

    SizeIdentity sizeIdentity() const;
    friend bool operator==(const AutoStopToastKind&, const AutoStopToastKind&) = default;
};

struct AutoStopToast final : UI::CompositeView {
    AutoStopToast(AutoStopToastKind kind, CaptureRegister captureRegister,
                  std::function<void()> onKeepRecording, std::function<void()> onStopNow,
                  std::function<void()> onTurnOff,
                  std::function<void(bool)> onEngagementChanged = {})
        : kind(std::move(kind)),
          captureRegister(captureRegister),
          onKeepRecording(std::move(onKeepRecording)),
          onStopNow(std::move(onStopNow)),
          onTurnOff(std::move(onTurnOff)),
          onEngagementChanged(std::move(onEngagementChanged)) {}

    AutoStopToastKind kind;
    CaptureRegister captureRegister;
    std::function<void()> onKeepRecording;  // for a stopped toast: its close control
    std::function<void()> onStopNow;        // for a stopped toast: its primary action
    std::function<void()> onTurnOff;
    std::function<void(bool)> onEngagementChanged;  // empty: absent

    // The card this toast shows.
    TembraNoticeCard card() const;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
