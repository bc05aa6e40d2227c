#pragma once

// The standard start-recording button: a primary button with the microphone and "Record".

#include <functional>

#include "TembraDesignSystem/Controls/TembraButton.h"

namespace TembraDesignSystem {

struct RecordButton final : UI::CompositeView {
    RecordButton(TembraButton::Size size, std::function<void()> action)
        : size(size), action(std::move(action)) {}

    TembraButton::Size size;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
