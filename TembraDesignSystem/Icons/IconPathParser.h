#pragma once

// SVG path data (M L H V C S A Z, absolute and relative) to a path in icon grid units. Malformed
// data never fails loudly: the parse stops, or the faulty command draws nothing.

#include <string_view>

#include "Platform/UI/Path.h"

namespace TembraDesignSystem {

UI::Path parseIconPathData(std::string_view data);

}  // namespace TembraDesignSystem
