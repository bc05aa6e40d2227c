#pragma once

// The session rail's two readings of a running recording: how long it has been recording, and
// what about the capture needs the user's attention (the capture line's caution, else the echo
// hint). Both read only the clock's three getters, so they redraw when the clock publishes.

#include <functional>
#include <memory>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"

namespace TembraDesignSystem {

struct Theme;

struct LiveSessionElapsedClock final : UI::CompositeView {
    LiveSessionElapsedClock(std::shared_ptr<const LiveSessionClockReading> clock, bool isPaused)
        : clock(std::move(clock)), isPaused(isPaused) {}

    std::shared_ptr<const LiveSessionClockReading> clock;
    bool isPaused;

    // The swap of the digits' colour on pause and resume; none under reduced motion.
    static std::optional<UI::Animation> pauseAnimation(const Theme& theme);

    UI::View body(UI::Context& context) const override;
};

struct LiveSessionCautionBlock final : UI::CompositeView {
    LiveSessionCautionBlock(std::shared_ptr<const LiveSessionClockReading> clock,
                            std::function<void(SettingsSection)> onOpenSettingsRoute,
                            std::function<void()> onDismissEchoHint)
        : clock(std::move(clock)),
          onOpenSettingsRoute(std::move(onOpenSettingsRoute)),
          onDismissEchoHint(std::move(onDismissEchoHint)) {}

    std::shared_ptr<const LiveSessionClockReading> clock;
    std::function<void(SettingsSection)> onOpenSettingsRoute;  // empty: no settings link
    std::function<void()> onDismissEchoHint;                   // empty: the hint has no dismiss

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
