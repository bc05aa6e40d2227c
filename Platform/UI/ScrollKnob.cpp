#include "Platform/UI/ScrollKnob.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Platform/UI/Painting.h"

namespace UI {

namespace ScrollKnob {

std::optional<Rect> strip(const Rect& frame, double contentHeight) {
    if (contentHeight <= frame.height || frame.height <= 0 || frame.width < stripWidth) {
        return std::nullopt;
    }
    return Rect{frame.x + frame.width - stripWidth, frame.y, stripWidth, frame.height};
}

std::optional<Rect> capsule(const Rect& frame, double contentHeight, double offset) {
    const auto slot = strip(frame, contentHeight);
    if (!slot) {
        return std::nullopt;
    }
    // The knob's part is the visible share of the slot, at the scrolled share of the rest.
    const double share = frame.height / contentHeight;
    // Very long content keeps a knob that can still be seen and hit.
    const double length = std::min(slot->height, std::max(slot->height * share, minimumLength));
    const double scrollable = contentHeight - frame.height;
    const double progress = std::clamp(offset / scrollable, 0.0, 1.0);
    const Rect part{slot->x, slot->y + (slot->height - length) * progress, slot->width, length};
    const Rect knob{part.x + inset, part.y + inset, part.width - 2 * inset,
                    part.height - 2 * inset};
    if (knob.width <= 0 || knob.height <= 0) {
        return std::nullopt;
    }
    return knob;
}

void paint(QPainter& painter, const Rect& frame, double contentHeight, double offset,
           const ScrollKnobStyle& style, std::optional<Point> pointer) {
    const auto knob = capsule(frame, contentHeight, offset);
    if (!knob) {
        return;
    }
    const auto slot = strip(frame, contentHeight);
    const bool hovered = pointer && slot && slot->contains(*pointer);
    const double radius = std::min(knob->width, knob->height) / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(knob->x, knob->y, knob->width, knob->height), radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, toQColor(hovered ? style.knobHover : style.knob));
    painter.restore();
}

}  // namespace ScrollKnob

}  // namespace UI
