#include "TembraDesignSystem/Theme/Adapters.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"

namespace TembraDesignSystem {

UI::Color toColor(const TokenColor& c) {
    return {c.red, c.green, c.blue, c.opacity};
}

UI::Animation toAnimation(const Motion::Curve& curve, double duration) {
    return {{curve.p1x, curve.p1y, curve.p2x, curve.p2y}, duration};
}

const Motion::Curve& curveToken(TembraCurve curve) {
    return curve == TembraCurve::easeOut ? Motion::easeOut : Motion::easeStandard;
}

double seconds(TembraDuration duration) {
    switch (duration) {
        case TembraDuration::fast:
            return Motion::fast;
        case TembraDuration::base:
            return Motion::base;
        case TembraDuration::slow:
            return Motion::slow;
    }
    return Motion::fast;
}

std::optional<UI::Animation> tembraAnimation(TembraCurve curve, TembraDuration duration,
                                             bool reduceMotion) {
    if (reduceMotion) {
        return std::nullopt;
    }
    return toAnimation(curveToken(curve), seconds(duration));
}

UI::View tembraAnimation(UI::View view, TembraCurve curve, TembraDuration duration,
                         bool reduceMotion, std::uint64_t value) {
    return view.animation(tembraAnimation(curve, duration, reduceMotion), value);
}

UI::View tembraElevation(UI::View view, const std::vector<Elevation::Layer>& layers,
                         double cornerRadius) {
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, cornerRadius, nullptr, 0};
    // The first layer sits closest to the content; the second wraps it. Later layers are not drawn.
    for (std::size_t i = 0; i < layers.size() && i < 2; ++i) {
        view =
            view.shadow({toColor(layers[i].color), layers[i].radius * 0.5, 0, layers[i].y}, shape);
    }
    return view;
}

namespace {

struct FocusRingModifier final : UI::CompositeView {
    FocusRingModifier(UI::View c, bool focused, double radius)
        : content(std::move(c)), isFocused(focused), cornerRadius(radius) {}
    UI::View content;
    bool isFocused;
    double cornerRadius;
    UI::View body(UI::Context& context) const override {
        if (!isFocused) {
            return content;
        }
        const Theme& theme = context.environment<TembraThemeKey>();
        const double outset = FocusMetrics::ringOutset;
        auto ring = UI::ShapeView(
                        {UI::ShapeKind::roundedRectangle, cornerRadius + outset, nullptr, 0},
                        std::nullopt, toColor(theme.palette.accent), FocusMetrics::ringWidth, false)
                        .tag("focusRing")
                        .padding(-outset)
                        .allowsHitTesting(false);
        return content.overlay(ring);
    }
};

}  // namespace

UI::View focusRing(UI::View view, bool isFocused, double cornerRadius) {
    return FocusRingModifier(std::move(view), isFocused, cornerRadius);
}

namespace InstantPresentation {

void toggle(const UI::Binding<bool>& binding) {
    UI::withTransaction(UI::Transaction{true, std::nullopt}, [&] { binding.set(!binding.get()); });
}

void perform(const std::function<void()>& body) {
    UI::withTransaction(UI::Transaction{true, std::nullopt}, body);
}

}  // namespace InstantPresentation

}  // namespace TembraDesignSystem
