#pragma once

// What every screen shows when it has nothing to show, when its content failed to load, or while
// it loads: the empty and degraded blocks, the surface that centres them on the gap between their
// title and message, and the loading card.

#include <functional>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct StatesKitMetrics {
    StatesKitMetrics() = delete;
    static constexpr double maxContentWidth = 460;  // points, the widest a state's block grows
};

// A button of a state view: its title key and what pressing it runs (on the main thread).
struct StateAction {
    LocalizedKey label;
    std::function<void()> perform;
};

struct EmptyState final : UI::CompositeView {
    EmptyState(IconName icon, LocalizedKey title, LocalizedKey message, bool small,
               std::optional<StateAction> action, TembraButton::Role actionRole,
               std::optional<IconName> actionIcon, std::optional<StateAction> secondaryAction)
        : icon(icon),
          title(std::move(title)),
          message(std::move(message)),
          small(small),
          action(std::move(action)),
          actionRole(actionRole),
          actionIcon(actionIcon),
          secondaryAction(std::move(secondaryAction)) {}

    IconName icon;
    LocalizedKey title;
    LocalizedKey message;
    bool small;  // the compact variant for panes, side columns and cards
    std::optional<StateAction> action;
    TembraButton::Role actionRole;
    std::optional<IconName> actionIcon;
    std::optional<StateAction> secondaryAction;

    UI::View body(UI::Context& context) const override;
};

// Content that failed to load: one button at most, never with a glyph.
struct DegradedState final : UI::CompositeView {
    DegradedState(IconName icon, LocalizedKey title, LocalizedKey message, bool small,
                  std::optional<StateAction> action, TembraButton::Role actionRole)
        : icon(icon),
          title(std::move(title)),
          message(std::move(message)),
          small(small),
          action(std::move(action)),
          actionRole(actionRole) {}

    IconName icon;
    LocalizedKey title;
    LocalizedKey message;
    bool small;
    std::optional<StateAction> action;
    TembraButton::Role actionRole;

    UI::View body(UI::Context& context) const override;
};

// Takes all the space offered; a state inside sits with the middle of its title-message gap on the
// vertical centre, so a longer message grows the block downwards. Other content is centred.
struct CenteredSurface final : UI::CompositeView {
    explicit CenteredSurface(UI::View content) : content(std::move(content)) {}
    UI::View content;

    UI::View body(UI::Context& context) const override;
};

// A card of three skeleton lines at 40, 90 and 70 per cent.
struct DefaultLoadingPlaceholder final : UI::CompositeView {
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
