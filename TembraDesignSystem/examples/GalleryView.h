#pragma once

// The component gallery: every base component in the light and the dark theme, side by side.

#include "Platform/UI/View.h"

namespace TembraDesignSystem::Gallery {

UI::View galleryView();
inline constexpr double width = 1600;
inline constexpr double height = 1960;

}  // namespace TembraDesignSystem::Gallery
