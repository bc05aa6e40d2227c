#include "TembraDesignSystem/Components/TembraMark.h"

#include <algorithm>
#include <memory>

#include "TembraDesignSystem/Icons/IconPathParser.h"

namespace TembraDesignSystem {

namespace tembra_mark_detail {

// The bubble's outline, clockwise on screen, in the 48-unit design square.
constexpr const char* outline =
    "M16 8H32C37.52 8 42 12.48 42 18V26C42 31.52 37.52 36 32 36H22L12.5 43.5L14.2 35.8"
    "C9.5 34.9 6 30.8 6 26V18C6 12.48 10.48 8 16 8Z";

struct Opening {
    double cx, cy, r;
};
constexpr Opening openings[] = {{19, 22, 3.5}, {29, 22, 3.5}};

// A circle wound against the outline: filled with the non-zero rule, the part inside the bubble
// counts zero and stays empty, as the even-odd rule would leave it.
void addOpening(UI::Path& path, const Opening& o) {
    constexpr double k = 0.5522847498;  // cubic handle of a quarter circle
    const double c = o.r * k;
    path.moveTo({o.cx + o.r, o.cy});
    path.cubicTo({o.cx + o.r, o.cy - c}, {o.cx + c, o.cy - o.r}, {o.cx, o.cy - o.r});
    path.cubicTo({o.cx - c, o.cy - o.r}, {o.cx - o.r, o.cy - c}, {o.cx - o.r, o.cy});
    path.cubicTo({o.cx - o.r, o.cy + c}, {o.cx - c, o.cy + o.r}, {o.cx, o.cy + o.r});
    path.cubicTo({o.cx + c, o.cy + o.r}, {o.cx + o.r, o.cy + c}, {o.cx + o.r, o.cy});
    path.closeSubpath();
}

const UI::Path& designPath() {
    static const UI::Path path = [] {
        UI::Path built = parseIconPathData(outline);
        for (const auto& opening : openings) {
            addOpening(built, opening);
        }
        return built;
    }();
    return path;
}

}  // namespace tembra_mark_detail

UI::Path TembraMarkShape::path(const UI::Rect& rect) {
    const double unit = std::min(rect.width, rect.height) / designSize;
    const double dx = rect.x + (rect.width - designSize * unit) * 0.5;
    const double dy = rect.y + (rect.height - designSize * unit) * 0.5;
    const auto map = [&](UI::Point p) { return UI::Point{dx + p.x * unit, dy + p.y * unit}; };
    UI::Path fitted;
    for (const auto& e : tembra_mark_detail::designPath().elements()) {
        switch (e.kind) {
            case UI::PathElement::Kind::move:
                fitted.moveTo(map(e.point));
                break;
            case UI::PathElement::Kind::line:
                fitted.lineTo(map(e.point));
                break;
            case UI::PathElement::Kind::cubic:
                fitted.cubicTo(map(e.control1), map(e.control2), map(e.point));
                break;
            case UI::PathElement::Kind::close:
                fitted.closeSubpath();
                break;
        }
    }
    return fitted;
}

UI::View TembraMark::body(UI::Context& context) const {
    const UI::Color ink = context.environment<UI::ForegroundColorKey>();
    return UI::GeometryReader([ink](UI::Size size) {
        UI::ShapeOutline shape{UI::ShapeKind::path};
        shape.path = std::make_shared<const UI::Path>(
            TembraMarkShape::path({0, 0, size.width, size.height}));
        return UI::ShapeView(shape, ink).frame(size.width, size.height);
    });
}

}  // namespace TembraDesignSystem
