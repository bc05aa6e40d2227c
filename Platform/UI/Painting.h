#pragma once

// Conversions from the layer's values to Qt's (for .cpp files that paint).

#include <QColor>
#include <QFont>
#include <QPainterPath>

#include "Platform/UI/Path.h"
#include "Platform/UI/Text.h"

namespace UI {

QColor toQColor(const Color& color);
QPainterPath toQPainterPath(const Path& path);
// The Qt font of a font recipe: Inter or JetBrains Mono at the size in points of the layer.
QFont toQFont(const Font& font);

}  // namespace UI
