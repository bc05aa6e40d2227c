#pragma once

// Text that relaxes at large text sizes: line limits that lift and rigid columns that give way
// above the reference size (large).

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

UI::View tembraDensityLineLimit(UI::View view, int lines);
UI::View tembraRigidColumn(UI::View view, double width, UI::Alignment alignment);

}  // namespace TembraDesignSystem
