#include "TembraDesignSystem/Layouts/WrapLayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace TembraDesignSystem {

namespace wrap_layout_solver_detail {

double need(const std::vector<WrapLayoutSolver::Item>& items, const WrapLayoutSolver::Line& line,
            double spacing) {
    double sum = 0;
    for (std::size_t index : line) {
        sum += items[index].basis;
    }
    if (line.size() >= 2) {
        sum += spacing * static_cast<double>(line.size() - 1);
    }
    return sum;
}

bool fits(const std::vector<WrapLayoutSolver::Item>& items, const WrapLayoutSolver::Line& line,
          double width, double spacing) {
    return std::isnan(width) || width >= need(items, line, spacing);
}

}  // namespace wrap_layout_solver_detail

std::vector<WrapLayoutSolver::Line> WrapLayoutSolver::breakLines(const std::vector<Item>& items,
                                                                 double width, double spacing) {
    using wrap_layout_solver_detail::fits;
    std::vector<Line> lines;
    Line current;
    Line carry;
    for (std::size_t i = 0; i < items.size(); ++i) {
        while (true) {
            if (current.empty()) {
                if (!carry.empty()) {
                    lines.push_back(std::move(carry));
                    carry.clear();
                }
                current.push_back(i);
                break;
            }
            Line candidate = current;
            candidate.push_back(i);
            if (fits(items, candidate, width, spacing)) {
                current = std::move(candidate);
                break;
            }
            auto yielding = std::find_if(current.rbegin(), current.rend(), [&](std::size_t index) {
                return items[index].yieldsFirst;
            });
            if (yielding != current.rend()) {
                carry.push_back(*yielding);
                current.erase(std::next(yielding).base());
                continue;
            }
            lines.push_back(std::move(current));
            current = std::move(carry);
            carry.clear();
            current.push_back(i);
            break;
        }
    }
    if (!current.empty()) {
        lines.push_back(std::move(current));
    }
    if (!carry.empty()) {
        lines.push_back(std::move(carry));
    }
    return lines;
}

std::vector<double> WrapLayoutSolver::lineWidths(const std::vector<Item>& items, const Line& line,
                                                 double width, double spacing) {
    const std::size_t n = line.size();
    std::vector<double> widths;
    widths.reserve(n);
    if (!std::isfinite(width)) {
        for (std::size_t index : line) {
            widths.push_back(items[index].basis);
        }
        return widths;
    }
    std::vector<bool> frozen(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        widths.push_back(std::min(width, items[line[k]].basis));
        frozen[k] = items[line[k]].grow <= 0;
    }
    const double gaps = n >= 1 ? spacing * static_cast<double>(n - 1) : 0;
    for (std::size_t pass = 0; pass < n; ++pass) {
        double used = gaps;
        for (double w : widths) {
            used += w;
        }
        const double free = width - used;
        if (!(free > 0)) {
            break;
        }
        double total = 0;
        bool anyActive = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (!frozen[k]) {
                anyActive = true;
                total += items[line[k]].grow;
            }
        }
        if (!anyActive || !(total > 0)) {
            break;
        }
        bool clamped = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (frozen[k]) {
                continue;
            }
            const Item& item = items[line[k]];
            const double candidate = widths[k] + free * item.grow / total;
            if (item.maxWidth <= candidate) {
                widths[k] = item.maxWidth;
                frozen[k] = true;
                clamped = true;
            } else {
                widths[k] = candidate;
            }
        }
        if (!clamped) {
            break;
        }
    }
    return widths;
}

WrapLayoutSolver::Solution WrapLayoutSolver::solve(const std::vector<Item>& items, double width,
                                                   double spacing, double lineSpacing,
                                                   LineAlignment alignment, Justify justify,
                                                   double minLineHeight) {
    Solution solution;
    if (items.empty()) {
        return solution;
    }
    solution.frames.reserve(items.size());
    double y = 0;
    const auto lines = breakLines(items, width, spacing);
    for (const Line& line : lines) {
        const auto widths = lineWidths(items, line, width, spacing);
        const std::size_t n = line.size();
        double used = spacing * static_cast<double>(n - 1);
        double lineHeight = minLineHeight;
        for (std::size_t k = 0; k < n; ++k) {
            used += widths[k];
            lineHeight = std::max(lineHeight, items[line[k]].height);
        }
        const double leftover = std::isfinite(width) ? std::max(0.0, width - used) : 0.0;
        std::optional<std::size_t> shift;
        if (justify == Justify::trailing) {
            shift = 0;
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                if (items[line[k]].pinsTrailing) {
                    shift = k;
                    break;
                }
            }
        }
        double x = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const Item& item = items[line[k]];
            const double frameX = shift == k ? x + leftover : x;
            const double frameY =
                alignment == LineAlignment::top ? y : y + (lineHeight - item.height) * 0.5;
            solution.frames.push_back({line[k], frameX, frameY, widths[k], item.height});
            x = frameX + widths[k] + spacing;
        }
        const double extent = shift ? used + leftover : used;
        solution.width = std::max(solution.width, extent);
        y += lineHeight + lineSpacing;
    }
    solution.height = y - lineSpacing;
    return solution;
}

}  // namespace TembraDesignSystem
