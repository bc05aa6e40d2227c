#pragma once

// Node types of the primitive views (internal to the library; tests use the inspector).

#include <functional>

#include "Platform/UI/View.h"

namespace UI {

class StackNode : public Node {
  public:
    StackNode(Axis axis, Alignment alignment, double spacing)
        : axis_(axis), alignment_(alignment), spacing_(spacing) {}
    Size sizeThatFits(const ProposedSize& proposal) override;
    void place(const Rect& frame) override;
    std::string kind() const override { return axis_ == Axis::horizontal ? "HStack" : "VStack"; }

  private:
    std::vector<Size> distribute(const ProposedSize& proposal);
    Axis axis_;
    Alignment alignment_;
    double spacing_;
};

class ShapeNode : public Node {
  public:
    ShapeNode(ShapeOutline shape, std::optional<Color> fill, std::optional<Color> stroke,
              double strokeWidth, bool strokeInside, bool foregroundStroke = false)
        : shape_(std::move(shape)),
          fill_(fill),
          stroke_(stroke),
          strokeWidth_(strokeWidth),
          strokeInside_(strokeInside),
          foregroundStroke_(foregroundStroke) {}
    bool fills() const { return fill_ || (!stroke_ && !foregroundStroke_); }
    bool strokes() const { return stroke_ || foregroundStroke_; }
    Size sizeThatFits(const ProposedSize& proposal) override;
    void paint(QPainter& painter) const override;
    std::string kind() const override { return "Shape"; }
    void describe(LaidOutNode& out) const override;
    Color displayedFill() const;
    Color displayedStroke() const;
    const ShapeOutline& shape() const { return shape_; }

  private:
    ShapeOutline shape_;
    std::optional<Color> fill_;
    std::optional<Color> stroke_;
    double strokeWidth_;
    bool strokeInside_;
    bool foregroundStroke_;
};

// Builds a path for a shape at a frame (in global coordinates).
class Path buildShapePath(const ShapeOutline& shape, const Rect& frame);

// Resolves the animation that applies to a change being built now.
std::optional<Animation> animationForChange(const EnvironmentValues& environment);

}  // namespace UI
