#pragma once

// The theme every view draws with: the palette of the colour scheme, the reduce-motion setting and
// the font scale. The root modifier builds it per window and hands it down as `tembraTheme`.

#include <optional>
#include <string_view>

#include "Platform/UI/Text.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Palette.h"
#include "TembraDesignSystem/Theme/SystemFont.h"

namespace TembraDesignSystem {

struct Theme {
    Palette palette = Palette::light();
    bool reduceMotion = false;
    FontScale fontScale = FontScale::system();

    static const Theme& light();
    static const Theme& dark();
    static Theme forColorScheme(UI::ColorScheme scheme, bool reduceMotion,
                                FontScale fontScale = FontScale::system());

    // Design size to drawn size under the font scale.
    double scaledSize(double size) const;
    UI::Font font(double size, TembraWeight weight) const;
    UI::Font tabularFont(double size, TembraWeight weight) const;
    UI::Font monospacedFont(double size, TembraWeight weight) const;
    double scaledMetric(double length, double atSize) const;
    double digitColumnWidth(int digits, double size, TembraWeight weight) const;
    // The x-height of the text font at the scaled size.
    double xHeight(double size, TembraWeight weight) const;
    // The spacing to add between lines so that they stand `lineHeight` apart at the design size
    // (scaled with the font); never negative.
    double lineSpacing(double lineHeight, double size, TembraWeight weight) const;

    friend bool operator==(const Theme&, const Theme&) = default;
};

enum class ThemePreference { system, light, dark };
std::string_view rawValue(ThemePreference preference);
std::optional<ThemePreference> themePreferenceFromRawValue(std::string_view raw);
// The stored preference: unknown text (any other spelling) behaves as "system".
ThemePreference themePreferenceFromStored(std::optional<std::string_view> stored);
std::optional<UI::ColorScheme> colorSchemeOverride(ThemePreference preference);
UI::ColorScheme resolved(ThemePreference preference, UI::ColorScheme system);

// The user's dynamic type size (large is the reference).
struct DynamicTypeSizeKey {
    using Value = DynamicTypeSize;
    static Value defaultValue() { return DynamicTypeSize::large; }
};

// The window's tint: the accent of the theme, for platform controls without a colour of their own.
struct TintKey {
    using Value = UI::Color;
    static Value defaultValue();
};

// Wraps a window's root content: builds the theme from the colour scheme and reduce motion and
// sets `tembraTheme` and the tint for everything inside.
UI::View tembraDesignSystem(UI::View content);
// Sets a given theme (and its tint) for a separately hosted tree.
UI::View applyTheme(UI::View content, const Theme& theme);

}  // namespace TembraDesignSystem
