#include "Platform/UI/Path.h"

#include <algorithm>

namespace UI {

namespace {
// Control-point distance of a quarter circle drawn with one cubic curve.
constexpr double kappa = 0.5522847498;
}  // namespace

void Path::moveTo(Point p) {
    elements_.push_back({PathElement::Kind::move, p, {}, {}});
}

void Path::lineTo(Point p) {
    elements_.push_back({PathElement::Kind::line, p, {}, {}});
}

void Path::cubicTo(Point c1, Point c2, Point end) {
    elements_.push_back({PathElement::Kind::cubic, end, c1, c2});
}

void Path::closeSubpath() {
    elements_.push_back({PathElement::Kind::close, {}, {}, {}});
}

void Path::addRoundedRect(const Rect& r, double radius, unsigned corners) {
    const double rr = std::max(0.0, std::min({radius, r.width / 2, r.height / 2}));
    const double k = rr * kappa;
    const bool tl = rr > 0 && (corners & 1u) != 0;
    const bool tr = rr > 0 && (corners & 2u) != 0;
    const bool bl = rr > 0 && (corners & 4u) != 0;
    const bool br = rr > 0 && (corners & 8u) != 0;
    moveTo({tl ? r.minX() + rr : r.minX(), r.minY()});
    lineTo({tr ? r.maxX() - rr : r.maxX(), r.minY()});
    if (tr) {
        cubicTo({r.maxX() - rr + k, r.minY()}, {r.maxX(), r.minY() + rr - k},
                {r.maxX(), r.minY() + rr});
    }
    lineTo({r.maxX(), br ? r.maxY() - rr : r.maxY()});
    if (br) {
        cubicTo({r.maxX(), r.maxY() - rr + k}, {r.maxX() - rr + k, r.maxY()},
                {r.maxX() - rr, r.maxY()});
    }
    lineTo({bl ? r.minX() + rr : r.minX(), r.maxY()});
    if (bl) {
        cubicTo({r.minX() + rr - k, r.maxY()}, {r.minX(), r.maxY() - rr + k},
                {r.minX(), r.maxY() - rr});
    }
    lineTo({r.minX(), tl ? r.minY() + rr : r.minY()});
    if (tl) {
        cubicTo({r.minX(), r.minY() + rr - k}, {r.minX() + rr - k, r.minY()},
                {r.minX() + rr, r.minY()});
    }
    closeSubpath();
}

void Path::addEllipse(const Rect& r) {
    const double rx = r.width / 2;
    const double ry = r.height / 2;
    const double cx = r.midX();
    const double cy = r.midY();
    const double kx = rx * kappa;
    const double ky = ry * kappa;
    moveTo({cx + rx, cy});
    cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closeSubpath();
}

void Path::addPath(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

Path Path::scaled(double factor) const {
    Path result = *this;
    for (auto& e : result.elements_) {
        for (Point* p : {&e.point, &e.control1, &e.control2}) {
            p->x *= factor;
            p->y *= factor;
        }
    }
    return result;
}

Rect Path::boundingRect() const {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto include = [&](Point p) {
        if (!any) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            any = true;
            return;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    for (const auto& e : elements_) {
        if (e.kind == PathElement::Kind::close) {
            continue;
        }
        include(e.point);
        if (e.kind == PathElement::Kind::cubic) {
            include(e.control1);
            include(e.control2);
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace UI
