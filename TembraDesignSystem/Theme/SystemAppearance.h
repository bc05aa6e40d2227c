#pragma once

// The desktop's appearance: the colour scheme and reduce-motion wish read from the XDG desktop
// portal where one runs (the toolkit offers no colour-scheme query), light and full motion
// otherwise. The in-app preference always wins over the scheme.

#include "Platform/UI/Text.h"
#include "Platform/UI/ViewHost.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

struct SystemAppearance {
    UI::ColorScheme colorScheme = UI::ColorScheme::light;
    bool reduceMotion = false;

    // One synchronous read over the session bus; falls back to the defaults.
    static SystemAppearance read();
};

// Sets the root environment of a host from the appearance and the user's preference.
void applyAppearance(UI::ViewHost& host, const SystemAppearance& system,
                     ThemePreference preference);

}  // namespace TembraDesignSystem
