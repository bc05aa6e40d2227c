#pragma once

// The raised card of overlays that float over content: the raised surface, rounded, bordered
// inside its outline and lifted by an elevation.

#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

UI::View tembraOverlayCard(UI::View content, double radius,
                           const std::vector<Elevation::Layer>& elevation);

}  // namespace TembraDesignSystem
