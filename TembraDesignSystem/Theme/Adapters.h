#pragma once

// Token values turned into view-layer values: colours, timing-curve animations dropped under
// reduced motion, elevations as shadows, the focus ring, and changes made without animation.

#include <functional>
#include <optional>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Palette.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

UI::Color toColor(const TokenColor& color);
UI::Animation toAnimation(const Motion::Curve& curve, double duration);

enum class TembraCurve { easeOut, easeStandard };
enum class TembraDuration { fast, base, slow };
const Motion::Curve& curveToken(TembraCurve curve);
double seconds(TembraDuration duration);

// No animation under reduced motion; otherwise the curve's timing over the duration.
std::optional<UI::Animation> tembraAnimation(TembraCurve curve, TembraDuration duration,
                                             bool reduceMotion);
UI::View tembraAnimation(UI::View view, TembraCurve curve, TembraDuration duration,
                         bool reduceMotion, std::uint64_t value);

// The first two layers as shadows (blur = radius / 2, offset y), of a rounded shape of
// `cornerRadius`.
UI::View tembraElevation(UI::View view, const std::vector<Elevation::Layer>& layers,
                         double cornerRadius = 0);

// A 2-point accent ring 3 points outside a rounded shape while focused; nothing otherwise. Reads
// the theme from the environment.
UI::View focusRing(UI::View view, bool isFocused, double cornerRadius);

namespace InstantPresentation {
void toggle(const UI::Binding<bool>& binding);
template <class T>
void set(const UI::Binding<T>& binding, T value) {
    UI::withTransaction(UI::Transaction{true, std::nullopt},
                        [&] { binding.set(std::move(value)); });
}
void perform(const std::function<void()>& body);
}  // namespace InstantPresentation

}  // namespace TembraDesignSystem
