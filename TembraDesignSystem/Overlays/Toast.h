#pragma once

// A small dark capsule confirming something the user just did: an icon, a short message and at
// most one action (an undo, say). It has no timer, position or transition of its own: the screen
// that shows it owns those.

#include <chrono>
#include <functional>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct Toast final : UI::CompositeView {
    struct Action {
        LocalizedKey title;
        std::function<void()> handler;
    };

    Toast(DisplayText text, IconName icon, std::optional<Action> action = std::nullopt)
        : text(std::move(text)), icon(icon), action(std::move(action)) {}
    Toast(LocalizedKey text, IconName icon, std::optional<Action> action = std::nullopt)
        : Toast(DisplayText::catalog(std::move(text)), icon, std::move(action)) {}

    DisplayText text;
    IconName icon;
    std::optional<Action> action;

    // How long screens keep a toast without an undo before clearing it.
    static constexpr std::chrono::seconds displayDuration{2};

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
