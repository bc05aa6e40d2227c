#pragma once

// The small up/down control beside a value field: two stacked half-height chevron buttons in a
// rounded, bordered box. It holds no value; the host applies each step. With a key-step handler
// it also takes keyboard focus and turns Up and Down (repeats included) into steps.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

struct StepperButtonColors {
    TokenColor ink;
    TokenColor fill;
    friend bool operator==(const StepperButtonColors&, const StepperButtonColors&) = default;
};
StepperButtonColors stepperButtonColors(const Palette& palette, bool isEnabled, bool hovering);

struct TembraStepper final : UI::CompositeView {
    enum class Direction { up, down };

    TembraStepper(LocalizedKey incrementLabel, LocalizedKey decrementLabel,
                  std::function<void(Direction, bool)> onKeyStep,
                  std::function<void(Direction)> onStep)
        : incrementLabel(std::move(incrementLabel)),
          decrementLabel(std::move(decrementLabel)),
          onKeyStep(std::move(onKeyStep)),
          onStep(std::move(onStep)) {}

    LocalizedKey incrementLabel;  // accessibility label of the upper half
    LocalizedKey decrementLabel;  // accessibility label of the lower half
    // Told each accepted arrow key with whether Shift was held; empty: no keyboard stepping and
    // no keyboard focus.
    std::function<void(Direction, bool)> onKeyStep;
    std::function<void(Direction)> onStep;  // one call per click; never told of Shift

    static constexpr double width = 24;
    static constexpr double height = 32;

    UI::View body(UI::Context& context) const override;
};

// The key handling of a focused stepper, apart so the routing can be read on its own: whether
// the press was taken.
bool tembraStepperHandlesKey(const UI::KeyPress& press,
                             const std::function<void(TembraStepper::Direction, bool)>& onKeyStep);

}  // namespace TembraDesignSystem
