#pragma once

// The two dresses of notice cards (a dark charcoal card of the floating-chrome tokens and a white
// card of the light palette), the fixed colours each gives the card and its controls, and the
// user's stored dress choice.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Palette.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

enum class NoticeDress { charcoal, light };

struct NoticePalette {
    TokenColor cardFill;
    std::optional<TokenColor> cardBorder;  // none: no border
    TokenColor titleInk;
    TokenColor bodyInk;
    TokenColor metaInk;
    TokenColor phraseInk;
    TokenColor meterInk;
    TokenColor ringTrack;
    TokenColor primaryFill;
    TokenColor primaryInk;
    std::optional<TokenColor> primaryHairline;  // none: no border
    TokenColor quietFill;
    TokenColor quietInk;
    TokenColor quietHairline;
    TokenColor overflowInk;
    TokenColor overflowInkHover;
    TokenColor closeFill;
    TokenColor closeRing;
    TokenColor closeInk;
    TokenColor closeInkHover;
    TokenColor identityTile;
    TokenColor identityMark;
    TokenColor shadowColor;
    double shadowBlur = 0;  // points; the card's shadow radius is half of it
    double shadowY = 0;     // points

    // Built once, on first use, and kept for the life of the process.
    static const NoticePalette& charcoal();
    static const NoticePalette& light();

    friend bool operator==(const NoticePalette&, const NoticePalette&) = default;
};

std::string_view rawValue(NoticeDress dress);
std::optional<NoticeDress> noticeDressFromRawValue(std::string_view raw);
const std::vector<NoticeDress>& allNoticeDresses();
const NoticePalette& palette(NoticeDress dress);
// Charcoal for a palette equal to the stock dark palette in every token, light for any other.
NoticeDress noticeDress(const Palette& themePalette);
// The injected dress when given, else the one matching the theme's palette.
NoticeDress resolveNoticeDress(std::optional<NoticeDress> injected, const Palette& themePalette);

enum class NoticeDressPreference { system, light, dark };

namespace NoticeDressPreferences {
// The per-device preferences key the preference's raw value is stored under.
inline constexpr std::string_view storageKey = "tembra.notice.dress";
}  // namespace NoticeDressPreferences

std::string_view rawValue(NoticeDressPreference preference);
// Exact raw values only ("system", "light", "dark"); anything else gives none.
std::optional<NoticeDressPreference> noticeDressPreferenceFromRawValue(std::string_view raw);
// System, light, dark: the order a settings picker offers them.
const std::vector<NoticeDressPreference>& allNoticeDressPreferences();
// The dress the preference forces; none for `system` (the card follows the theme).
std::optional<NoticeDress> dress(NoticeDressPreference preference);
LocalizedKey label(NoticeDressPreference preference);
// The dress a host puts into `tembraNoticeDress` for a stored value: a missing or unrecognised
// value counts as `system`, which forces nothing.
std::optional<NoticeDress> noticeDressForStoredPreference(std::optional<std::string_view> stored);

}  // namespace TembraDesignSystem
