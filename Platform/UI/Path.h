#pragma once

// A vector path of the view layer: subpaths of lines and cubic curves, Qt-free so that geometry can
// be built and checked without a display.

#include <vector>

#include "Platform/UI/Geometry.h"

namespace UI {

struct PathElement {
    enum class Kind { move, line, cubic, close };
    Kind kind = Kind::move;
    Point point;  // end point (unused for close)
    Point control1;
    Point control2;
    friend bool operator==(const PathElement&, const PathElement&) = default;
};

class Path {
  public:
    void moveTo(Point p);
    void lineTo(Point p);
    void cubicTo(Point c1, Point c2, Point end);
    void closeSubpath();
    // Rounds the corners named in `corners` (1 top left, 2 top right, 4 bottom left, 8 bottom
    // right), the radius clamped to half the width and half the height.
    void addRoundedRect(const Rect& rect, double radius, unsigned corners = 15);
    void addEllipse(const Rect& rect);
    void addPath(const Path& other);

    Path scaled(double factor) const;
    Rect boundingRect() const;  // of every point, control points included
    bool isEmpty() const { return elements_.empty(); }
    const std::vector<PathElement>& elements() const { return elements_; }
    friend bool operator==(const Path&, const Path&) = default;

  private:
    std::vector<PathElement> elements_;
};

}  // namespace UI
