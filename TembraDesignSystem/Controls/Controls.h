#pragma once

// The small Boolean controls: the drawn checkbox mark, the bare check, the check with a label, and
// the switch. Each flips a bound value and holds nothing but its hover flag.

#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct CheckboxMark final : UI::CompositeView {
    CheckboxMark(bool isOn, bool ringsAccent, double side)
        : isOn(isOn), ringsAccent(ringsAccent), side(side) {}
    bool isOn;
    bool ringsAccent;  // the ring in accent while unchecked (the owner passes its hover flag)
    double side;       // points

    static constexpr double cornerRadius = 6;
    static constexpr double ringWidth = 1;
    // 11 points at side 18.
    double glyphSize() const { return side * 11 / 18; }
    UI::View body(UI::Context& context) const override;
};

struct TembraCheck final : UI::CompositeView {
    TembraCheck(UI::Binding<bool> isDone, std::optional<LocalizedKey> label, double side)
        : isDone(std::move(isDone)), side(side) {
        if (label) {
            this->label = DisplayText::catalog(std::move(*label));
        }
    }
    TembraCheck(UI::Binding<bool> isDone, std::optional<DisplayText> label, double side)
        : isDone(std::move(isDone)), label(std::move(label)), side(side) {}

    UI::Binding<bool> isDone;
    std::optional<DisplayText> label;  // for assistive technologies only
    double side;                       // points
    UI::View body(UI::Context& context) const override;
};

struct TembraCheckLabelRow final : UI::CompositeView {
    TembraCheckLabelRow(UI::Binding<bool> isOn, LocalizedKey label)
        : isOn(std::move(isOn)), label(std::move(label)) {}
    UI::Binding<bool> isOn;
    LocalizedKey label;
    UI::View body(UI::Context& context) const override;
};

struct TembraToggle final : UI::CompositeView {
    TembraToggle(UI::Binding<bool> isOn, std::optional<LocalizedKey> label)
        : isOn(std::move(isOn)), label(std::move(label)) {}
    UI::Binding<bool> isOn;
    std::optional<LocalizedKey> label;  // for assistive technologies only
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
