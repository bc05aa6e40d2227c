#pragma once

// The two looks of a utility panel beside a screen's main content: docked as a column of the
// window (surface and a leading hairline), or floating as a card 12 points inside the panel's
// space on every edge but the leading one.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"

namespace TembraDesignSystem {

UI::View utilityPanelDress(UI::View panel, UtilityPanelPlacement placement);

}  // namespace TembraDesignSystem
