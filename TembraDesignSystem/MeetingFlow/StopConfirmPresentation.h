#pragma once

// Asks the stop question through the modal host while a bound request is set. Keep listening, and
// a close by the modal host (Escape, a scrim click), clear the request; stop clears it first and
// then calls `onStop`. Clearing runs in the theme's fast ease-out unless motion is reduced.

#include <functional>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmRequest.h"

namespace TembraDesignSystem {

struct StopConfirmPresentation final : UI::CompositeView {
    StopConfirmPresentation(UI::View content,
                            UI::Binding<std::optional<StopConfirmRequest>> request,
                            std::function<void()> onStop)
        : content(std::move(content)), request(std::move(request)), onStop(std::move(onStop)) {}

    UI::View content;
    UI::Binding<std::optional<StopConfirmRequest>> request;
    std::function<void()> onStop;  // after the user confirmed

    UI::View body(UI::Context& context) const override;
};

// Attaches the stop question to `content` with a modal identity of its own.
UI::View stopConfirm(UI::View content, UI::Binding<std::optional<StopConfirmRequest>> request,
                     std::function<void()> onStop);

}  // namespace TembraDesignSystem
