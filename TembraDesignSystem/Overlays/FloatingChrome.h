#pragma once

// Floating chrome: the dark look, the same in light and dark appearance, of small surfaces that
// float over any content (toasts, selection bars, countdown leads). Colours are the fixed
// `FloatingChrome` tokens; fonts come from the theme.

#include <cstdint>
#include <functional>
#include <optional>

#include "Platform/UI/Path.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

namespace FloatingChromeCardMetrics {
inline constexpr double width = 360;
}
namespace FloatingChromeRingMetrics {
inline constexpr double diameter = 30;
inline constexpr double lineWidth = 2.5;
}  // namespace FloatingChromeRingMetrics

struct FloatingChromeButton final : UI::CompositeView {
    enum class Role { primary, quiet };

    FloatingChromeButton(LocalizedKey title, Role role, std::optional<IconName> icon,
                         std::function<void()> action)
        : title(std::move(title)), role(role), icon(icon), action(std::move(action)) {}

    LocalizedKey title;
    Role role;
    std::optional<IconName> icon;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override;
};

// The fill of a floating chrome button; pressed wins over hovering.
TokenColor floatingChromeButtonFill(FloatingChromeButton::Role role, bool hovering, bool pressed);

// The dark rounded card, 360 points wide whatever its content's ideal width.
struct FloatingChromeCard final : UI::CompositeView {
    explicit FloatingChromeCard(UI::View content) : content(std::move(content)) {}
    UI::View content;
    UI::View body(UI::Context& context) const override;
};

// A 30-point ring: the seconds left in the middle and the share of time used as an arc from twelve
// o'clock, clockwise. It redraws only when its caller passes new values.
struct FloatingChromeCountdownRing final : UI::CompositeView {
    FloatingChromeCountdownRing(std::int64_t secondsRemaining, double progress, TokenColor track,
                                TokenColor progressInk, TokenColor digitInk)
        : secondsRemaining(secondsRemaining),
          progress(progress),
          track(track),
          progressInk(progressInk),
          digitInk(digitInk) {}

    std::int64_t secondsRemaining;
    double progress;  // share of the arc drawn, clamped to 0...1
    TokenColor track;
    TokenColor progressInk;
    TokenColor digitInk;

    UI::View body(UI::Context& context) const override;
};

// The progress arc in the ring's own space: centred in a `diameter` square, inset by half the line
// width; empty for no progress.
UI::Path countdownArcPath(double progress, double diameter = FloatingChromeRingMetrics::diameter);

}  // namespace TembraDesignSystem
