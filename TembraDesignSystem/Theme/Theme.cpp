#include "TembraDesignSystem/Theme/Theme.h"

#include <algorithm>

#include "Platform/UI/ScrollKnob.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

const Theme& Theme::light() {
    static const Theme value{Palette::light(), false, FontScale::system()};
    return value;
}

const Theme& Theme::dark() {
    static const Theme value{Palette::dark(), false, FontScale::system()};
    return value;
}

Theme Theme::forColorScheme(UI::ColorScheme scheme, bool reduceMotion, FontScale fontScale) {
    return {scheme == UI::ColorScheme::dark ? Palette::dark() : Palette::light(), reduceMotion,
            fontScale};
}

double Theme::scaledSize(double size) const {
    return fontScale.scaledSize(size, TembraSystemFont::textStyle(size));
}

UI::Font Theme::font(double size, TembraWeight weight) const {
    return TembraSystemFont::font(scaledSize(size), weight, DigitStyle::proportional);
}

UI::Font Theme::tabularFont(double size, TembraWeight weight) const {
    return TembraSystemFont::font(scaledSize(size), weight, DigitStyle::tabular);
}

UI::Font Theme::monospacedFont(double size, TembraWeight weight) const {
    return TembraSystemFont::font(scaledSize(size), weight, DigitStyle::monospaced);
}

double Theme::scaledMetric(double length, double atSize) const {
    return length * scaledSize(atSize) / atSize;
}

double Theme::digitColumnWidth(int digits, double size, TembraWeight weight) const {
    return TembraSystemFont::digitWidth(scaledSize(size), weight, DigitStyle::proportional) *
           digits;
}

double Theme::xHeight(double size, TembraWeight weight) const {
    return UI::fontMetrics(font(size, weight)).xHeight;
}

double Theme::lineSpacing(double lineHeight, double size, TembraWeight weight) const {
    const UI::FontMetrics metrics = UI::fontMetrics(font(size, weight));
    const double natural = metrics.ascent + metrics.descent + metrics.leading;
    return std::max(0.0, lineHeight * scaledSize(size) / size - natural);
}

std::string_view rawValue(ThemePreference preference) {
    switch (preference) {
        case ThemePreference::system:
            return "system";
        case ThemePreference::light:
            return "light";
        case ThemePreference::dark:
            return "dark";
    }
    return "system";
}

std::optional<ThemePreference> themePreferenceFromRawValue(std::string_view raw) {
    for (auto p : {ThemePreference::system, ThemePreference::light, ThemePreference::dark}) {
        if (rawValue(p) == raw) {
            return p;
        }
    }
    return std::nullopt;
}

ThemePreference themePreferenceFromStored(std::optional<std::string_view> stored) {
    return stored ? themePreferenceFromRawValue(*stored).value_or(ThemePreference::system)
                  : ThemePreference::system;
}

std::optional<UI::ColorScheme> colorSchemeOverride(ThemePreference preference) {
    switch (preference) {
        case ThemePreference::light:
            return UI::ColorScheme::light;
        case ThemePreference::dark:
            return UI::ColorScheme::dark;
        case ThemePreference::system:
            break;
    }
    return std::nullopt;
}

UI::ColorScheme resolved(ThemePreference preference, UI::ColorScheme system) {
    return colorSchemeOverride(preference).value_or(system);
}

UI::Color TintKey::defaultValue() {
    return toColor(Palette::light().accent);
}

namespace {

struct TembraDesignSystemModifier final : UI::CompositeView {
    explicit TembraDesignSystemModifier(UI::View c) : content(std::move(c)) {}
    UI::View content;
    UI::View body(UI::Context& context) const override {
        const auto scheme = context.environment<UI::ColorSchemeKey>();
        const bool reduceMotion = context.environment<UI::ReduceMotionKey>();
        // Read so that a change of the text size re-evaluates the root; the scale stays `system`.
        (void)context.environment<DynamicTypeSizeKey>();
        return applyTheme(content, Theme::forColorScheme(scheme, reduceMotion));
    }
};

}  // namespace

UI::View tembraDesignSystem(UI::View content) {
    return TembraDesignSystemModifier(std::move(content));
}

UI::View applyTheme(UI::View content, const Theme& theme) {
    return content.withEnvironment([theme](UI::EnvironmentValues& env) {
        env.set<TembraThemeKey>(theme);
        env.set<TintKey>(toColor(theme.palette.accent));
        env.set<UI::ScrollKnobStyleKey>(UI::ScrollKnobStyle{toColor(theme.palette.lineStrong),
                                                            toColor(theme.palette.inkGhost)});
    });
}

}  // namespace TembraDesignSystem
