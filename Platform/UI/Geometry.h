#pragma once

// Plain geometry and colour values of the view layer. No Qt here: models and tests use them freely.

#include <cmath>
#include <limits>
#include <optional>

namespace UI {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // The minimum edges are inside, the maximum edges are not; an empty rect contains nothing.
    bool contains(Point p) const {
        return !isEmpty() && p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY();
    }
    bool intersects(const Rect& o) const {
        return x < o.maxX() && o.x < maxX() && y < o.maxY() && o.y < maxY();
    }
    Rect insetBy(double dx, double dy) const {
        return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static EdgeInsets all(double v) { return {v, v, v, v}; }
    static EdgeInsets horizontal(double v) { return {0, v, 0, v}; }
    static EdgeInsets vertical(double v) { return {v, 0, v, 0}; }
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class Axis { horizontal, vertical };

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() {
        return {HorizontalAlignment::leading, VerticalAlignment::center};
    }
    static constexpr Alignment trailing() {
        return {HorizontalAlignment::trailing, VerticalAlignment::center};
    }
    static constexpr Alignment top() {
        return {HorizontalAlignment::center, VerticalAlignment::top};
    }
    static constexpr Alignment bottom() {
        return {HorizontalAlignment::center, VerticalAlignment::bottom};
    }
    static constexpr Alignment topLeading() {
        return {HorizontalAlignment::leading, VerticalAlignment::top};
    }
    static constexpr Alignment topTrailing() {
        return {HorizontalAlignment::trailing, VerticalAlignment::top};
    }
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// What a parent offers a child. An absent dimension asks for the child's ideal size; an infinite
// one offers unlimited room.
struct ProposedSize {
    std::optional<double> width;
    std::optional<double> height;

    static ProposedSize unspecified() { return {}; }
    static ProposedSize of(Size s) { return {s.width, s.height}; }
    std::optional<double> along(Axis axis) const {
        return axis == Axis::horizontal ? width : height;
    }
    friend bool operator==(const ProposedSize&, const ProposedSize&) = default;
};

// sRGB colour with straight alpha, components 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 0;

    static constexpr Color clear() { return {}; }
    static Color interpolate(const Color& from, const Color& to, double t) {
        auto mix = [t](double a, double b) { return a + (b - a) * t; };
        return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue),
                mix(from.opacity, to.opacity)};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

struct ShadowStyle {
    Color color;
    double radius = 0;  // blur radius
    double x = 0;
    double y = 0;
    friend bool operator==(const ShadowStyle&, const ShadowStyle&) = default;
};

}  // namespace UI
