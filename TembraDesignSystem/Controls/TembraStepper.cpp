#include "TembraDesignSystem/Controls/TembraStepper.h"

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"

namespace TembraDesignSystem {

namespace tembra_stepper_detail {

struct StepperButton final : UI::CompositeView {
    StepperButton(IconName icon, LocalizedKey label, std::function<void()> action)
        : icon(icon), label(std::move(label)), action(std::move(action)) {}

    IconName icon;
    LocalizedKey label;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        const bool enabled = context.environment<UI::IsEnabledKey>();
        auto hovering = context.state<bool>("hovering", false);
        const auto colors = stepperButtonColors(theme.palette, enabled, hovering.get());
        auto face = UI::View(TembraIcon(icon, 12, 1.5))
                        .foregroundColor(toColor(colors.ink))
                        .tag("stepperChevron")
                        .frame(UI::FlexFrame{.maxWidth = 1e9, .maxHeight = 1e9})
                        .background(UI::Fill(toColor(colors.fill)).tag("stepperFill"))
                        .contentShape({UI::ShapeKind::rectangle});
        return UI::View(PlainButton(face, action, Strings::localized(label)))
            .onHover([hovering](bool inside) { hovering.set(inside); })
            .tag("stepperButton");
    }
};

}  // namespace tembra_stepper_detail

StepperButtonColors stepperButtonColors(const Palette& p, bool isEnabled, bool hovering) {
    if (!isEnabled) {
        return {p.inkTertiary, TokenColor::clear()};
    }
    return hovering ? StepperButtonColors{p.ink, p.surfaceHover}
                    : StepperButtonColors{p.inkSecondary, TokenColor::clear()};
}

bool tembraStepperHandlesKey(const UI::KeyPress& press,
                             const std::function<void(TembraStepper::Direction, bool)>& onKeyStep) {
    if (!onKeyStep || (press.key != UI::Key::up && press.key != UI::Key::down)) {
        return false;
    }
    // Shift asks for the larger step whatever else is held with it.
    const bool shift = (press.modifiers & UI::KeyModifier::shift) != 0;
    onKeyStep(
        press.key == UI::Key::up ? TembraStepper::Direction::up : TembraStepper::Direction::down,
        shift);
    return true;
}

UI::View TembraStepper::body(UI::Context& context) const {
    using tembra_stepper_detail::StepperButton;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto focused = context.state<bool>("focused", false);
    const bool isFocused = onKeyStep && focused.get();
    const auto step = onStep;
    auto box =
        UI::VStack(
            UI::HorizontalAlignment::center, 0,
            {UI::View(StepperButton(IconName::chevup, incrementLabel,
                                    [step] {
                                        if (step)
                                            step(Direction::up);
                                    })),
             UI::Rectangle(toColor(theme.palette.line)).frame(std::nullopt, 1).tag("stepperRule"),
             UI::View(StepperButton(IconName::chevdown, decrementLabel,
                                    [step] {
                                        if (step)
                                            step(Direction::down);
                                    }))})
            .frame(width, height)
            .background(UI::Fill(toColor(theme.palette.surface)))
            .clipShape({UI::ShapeKind::roundedRectangle, 6})
            .overlay(
                UI::ShapeView({UI::ShapeKind::roundedRectangle, 6}, std::nullopt,
                              toColor(isFocused ? theme.palette.accent : theme.palette.lineStrong),
                              1, true)
                    .allowsHitTesting(false)
                    .tag("stepperBorder"));
    // A disabled stepper takes neither clicks nor the keyboard.
    if (!onKeyStep || !context.environment<UI::IsEnabledKey>()) {
        return box.tag("stepper");
    }
    const auto keyStep = onKeyStep;
    return box.focused(focused)
        .onKeyPress([keyStep](const UI::KeyPress& press) {
            return tembraStepperHandlesKey(press, keyStep);
        })
        .tag("stepper");
}

}  // namespace TembraDesignSystem
