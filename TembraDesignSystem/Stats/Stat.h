#pragma once

// One labelled figure (an upper-case caption, the figure with an optional unit, an optional note
// of change) and the adaptive grid that sets such cards in columns at least 190 points wide.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/UI/CustomLayout.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct Stat final : UI::CompositeView {
    struct Delta {
        enum class Kind { up, down, neutral, none };
        Kind kind = Kind::none;
        std::string text;  // shown as given; empty for `none`

        static Delta up(std::string text) { return {Kind::up, std::move(text)}; }
        static Delta down(std::string text) { return {Kind::down, std::move(text)}; }
        static Delta neutral(std::string text) { return {Kind::neutral, std::move(text)}; }
        static Delta none() { return {}; }
        friend bool operator==(const Delta&, const Delta&) = default;
    };

    Stat(LocalizedKey label, std::string value, double valueSize, std::optional<std::string> unit,
         Delta delta)
        : Stat(DisplayText::catalog(std::move(label)), std::move(value), valueSize, std::move(unit),
               std::move(delta)) {}
    Stat(DisplayText label, std::string value, double valueSize, std::optional<std::string> unit,
         Delta delta)
        : label(std::move(label)),
          value(std::move(value)),
          valueSize(valueSize),
          unit(std::move(unit)),
          delta(std::move(delta)) {}

    DisplayText label;
    std::string value;  // shown as given, never formatted here
    double valueSize;   // design points of the figure, before the font scale
    std::optional<std::string> unit;
    Delta delta;

    UI::View body(UI::Context& context) const override;
};

// Equal columns of at least `minColumnWidth`, as many as fit; rows 16 apart, cells leading.
class StatGridLayout final : public UI::Layout {
  public:
    static constexpr double minColumnWidth = 190;  // points
    static constexpr double spacing = 16;          // points, between columns and between rows

    static int columnCount(double width);
    static double columnWidth(double width);

    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override;
    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize& proposal,
                       const UI::LayoutSubviews& subviews) const override;
};

UI::View StatGrid(std::vector<UI::View> cells);

}  // namespace TembraDesignSystem
