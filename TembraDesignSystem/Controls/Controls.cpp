#include "TembraDesignSystem/Controls/Controls.h"

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

// Flips a bound value with the check's motion (none under reduced motion).
std::function<void()> flipWithCheckMotion(const UI::Binding<bool>& value, bool reduceMotion,
                                          double duration) {
    return [value, reduceMotion, duration] {
        const auto animation =
            reduceMotion ? std::nullopt
                         : std::optional<UI::Animation>(toAnimation(Motion::easeOut, duration));
        UI::withTransaction(UI::Transaction{reduceMotion, animation},
                            [&] { value.set(!value.get()); });
    };
}

}  // namespace

UI::View CheckboxMark::body(UI::Context& context) const {
    const auto& palette = context.environment<TembraThemeKey>().palette;
    const UI::ShapeOutline square{UI::ShapeKind::roundedRectangle, cornerRadius, nullptr, 0};
    std::vector<UI::View> layers{
        UI::ShapeView(square, toColor(isOn ? palette.accent : palette.surface)).tag("checkFill"),
        UI::ShapeView(square, std::nullopt,
                      toColor(isOn || ringsAccent ? palette.accent : palette.lineStrong), ringWidth,
                      true)
            .tag("checkRing")};
    if (isOn) {
        layers.push_back(UI::View(TembraIcon(IconName::check, glyphSize(), 2.5))
                             .foregroundColor(toColor(palette.inkInverse))
                             .tag("checkGlyph"));
    }
    return UI::ZStack(UI::Alignment::center(), std::move(layers)).frame(side, side);
}

UI::View TembraCheck::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const std::string spoken =
        label ? label->resolved() : Strings::localized(LocalizedKey{"a11y.checkbox", {}});
    const bool on = isDone.get();
    const bool hovered = hovering.get() || context.environment<PreviewHoverKey>();
    return UI::View(PlainButton(CheckboxMark(on, hovered, side),
                                flipWithCheckMotion(isDone, theme.reduceMotion, Motion::fast),
                                spoken, on))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .tag("check");
}

UI::View TembraCheckLabelRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const std::string text = Strings::localized(label);
    const bool on = isOn.get();
    auto row =
        UI::HStack(UI::VerticalAlignment::center, 8,
                   {CheckboxMark(on, hovering.get() || context.environment<PreviewHoverKey>(), 18),
                    UI::Text(text)
                        .font(theme.font(12, TembraWeight::regular))
                        .foregroundColor(toColor(theme.palette.inkSecondary))
                        .tag("checkLabel")});
    return UI::View(PlainButton(row, flipWithCheckMotion(isOn, theme.reduceMotion, Motion::fast),
                                text, on))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .tag("checkRow");
}

UI::View TembraToggle::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    const bool on = isOn.get();
    // The knob is laid out at its end at once; drawn, it slides there over the switch's motion.
    const double end = on ? 1 : 0;
    auto knob = tembraElevation(UI::Circle(toColor(palette.controlKnob)).frame(18, 18),
                                Elevation::raised, 9)
                    .tag("toggleKnob")
                    .padding(2)
                    .animatedOffset(end, [end](double shown) {
                        return UI::Point{(shown - end) * 14, 0};
                    });
    auto track = UI::Capsule(toColor(on ? palette.accent : palette.lineStrong)).tag("toggleTrack");
    auto toggle =
        UI::ZStack(on ? UI::Alignment::trailing() : UI::Alignment::leading(), {track, knob})
            .frame(36, 22);
    return UI::View(PlainButton(toggle, flipWithCheckMotion(isOn, theme.reduceMotion, Motion::base),
                                label ? Strings::localized(*label) : std::string(), on))
        .tag("toggle");
}

}  // namespace TembraDesignSystem
