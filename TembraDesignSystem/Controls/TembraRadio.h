#pragma once

// The radio glyph (a ring, with a centre dot when on) and the clickable option row around it. They
// hold no selection: the caller says which option is on and changes it in the row's action.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TembraRadioDot final : UI::CompositeView {
    TembraRadioDot(bool isOn, double side, double dot) : isOn(isOn), side(side), dot(dot) {}
    bool isOn;
    double side;  // points: outer diameter of the ring
    double dot;   // points: diameter of the centre dot
    static constexpr double ringWidth = 1.5;
    UI::View body(UI::Context& context) const override;
};

struct TembraRadio final : UI::CompositeView {
    TembraRadio(bool isOn, double side, double dot) : isOn(isOn), side(side), dot(dot) {}
    bool isOn;
    double side;
    double dot;
    UI::View body(UI::Context& context) const override;
};

struct TembraRadioRow final : UI::CompositeView {
    TembraRadioRow(bool isOn, LocalizedKey label, std::function<void()> action)
        : isOn(isOn), label(std::move(label)), action(std::move(action)) {}
    bool isOn;
    LocalizedKey label;
    std::function<void()> action;  // runs on every click, also when already on
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
