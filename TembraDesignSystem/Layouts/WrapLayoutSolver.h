#pragma once

// The flow-wrap arithmetic behind `WrapLayout`, free of views (and of Qt) so it can be checked on
// its own: measured items in, lines and frames out. Every call starts from scratch.

#include <cstddef>
#include <vector>

namespace TembraDesignSystem {

struct WrapLayoutSolver {
    struct Item {
        double basis = 0;     // natural width, points
        double maxWidth = 0;  // widest the item may grow to, points
        double height = 0;    // points
        double grow = 0;      // share of a line's free width; 0 or less never grows
        bool pinsTrailing = false;
        bool yieldsFirst = false;
        friend bool operator==(const Item&, const Item&) = default;
    };

    // Relative to the arrangement's top-leading corner, y downwards.
    struct Frame {
        std::size_t index = 0;  // position of the item in the input list
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    struct Solution {
        std::vector<Frame> frames;  // line by line, in line order
        double width = 0;
        double height = 0;
        friend bool operator==(const Solution&, const Solution&) = default;
    };

    enum class Justify { leading, trailing };
    enum class LineAlignment { center, top };

    using Line = std::vector<std::size_t>;

    // `width` may be infinite; a NaN width lets every candidate fit.
    static Solution solve(const std::vector<Item>& items, double width, double spacing,
                          double lineSpacing, LineAlignment alignment, Justify justify,
                          double minLineHeight);
    static std::vector<Line> breakLines(const std::vector<Item>& items, double width,
                                        double spacing);
    static std::vector<double> lineWidths(const std::vector<Item>& items, const Line& line,
                                          double width, double spacing);
};

}  // namespace TembraDesignSystem
