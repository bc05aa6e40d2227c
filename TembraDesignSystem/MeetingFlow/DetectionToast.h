#pragma once

// The meeting-detection toast: the countdown before recording starts by itself, the prompts for a
// calendar meeting or a detected meeting application, the hand-over offer and the switching
// notice, each as one notice card. The application's toast controller owns the timers and builds
// a new toast at every change.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "Platform/UI/View.h"
#include "TembraCore/MeetingFlow/MeetingAppSignals.h"
#include "TembraDesignSystem/Notices/TembraNoticeCard.h"

namespace TembraDesignSystem {

struct DetectionToastKind {
    // How long the start countdown runs.
    static constexpr std::int64_t countdownWindowSeconds = 5;

    struct Countdown {
        std::int64_t secondsRemaining = 0;
        double progress = 0;  // elapsed share of the window, 0...1
        friend bool operator==(const Countdown&, const Countdown&) = default;
    };
    struct Prompt {
        friend bool operator==(const Prompt&, const Prompt&) = default;
    };
    struct AppPrompt {
        TembraCore::MeetingAppTier tier = TembraCore::MeetingAppTier::dedicated;
        friend bool operator==(const AppPrompt&, const AppPrompt&) = default;
    };
    struct Handover {
        std::optional<std::string> currentTitle;  // the recording running now
        friend bool operator==(const Handover&, const Handover&) = default;
    };
    struct Switching {
        std::optional<std::string> currentTitle;
        friend bool operator==(const Switching&, const Switching&) = default;
    };
    // The countdown's numbers change every second and are left out.
    struct CountdownSize {
        friend bool operator==(const CountdownSize&, const CountdownSize&) = default;
    };
    struct SizeIdentity {
        std::variant<CountdownSize, Prompt, AppPrompt, Handover, Switching> value;
        friend bool operator==(const SizeIdentity&, const SizeIdentity&) = default;
    };

    std::variant<Countdown, Prompt, AppPrompt, Handover, Switching> value;

    SizeIdentity sizeIdentity() const;
    friend bool operator==(const DetectionToastKind&, const DetectionToastKind&) = default;
};

struct DetectionToast final : UI::CompositeView {
    DetectionToast(DetectionToastKind kind, std::string title, std::optional<std::int64_t> startMs,
                   std::optional<std::int64_t> endMs, bool isAllDay, std::function<void()> onRecord,
                   std::function<void()> onDecline)
        : kind(std::move(kind)),
          title(std::move(title)),
          startMs(startMs),
          endMs(endMs),
          isAllDay(isAllDay),
          onRecord(std::move(onRecord)),
          onDecline(std::move(onDecline)) {}

    DetectionToastKind kind;
    std::string title;  // the meeting's title; for an application prompt, the application's name
    std::optional<std::int64_t> startMs;  // epoch ms
    std::optional<std::int64_t> endMs;    // epoch ms
    bool isAllDay;
    std::function<void()> onRecord;   // record, or switch the recording over
    std::function<void()> onDecline;  // decline, cancel or keep the current recording

    // The card this toast shows. Main actor: the time lead follows the display calendar.
    TembraNoticeCard card() const;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
