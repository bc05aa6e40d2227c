#include "TembraDesignSystem/Stats/Stat.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace stat_detail {

TokenColor deltaColor(Stat::Delta::Kind kind, const Palette& palette) {
    switch (kind) {
        case Stat::Delta::Kind::up:
            return palette.positive;
        case Stat::Delta::Kind::down:
            return palette.critical;
        case Stat::Delta::Kind::neutral:
        case Stat::Delta::Kind::none:
            break;
    }
    return palette.inkSecondary;
}

}  // namespace stat_detail

UI::View Stat::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;

    UI::Font captionFont = theme.font(11, TembraWeight::semibold);
    captionFont.tracking = 0.66;  // 0.06 of the design size, not scaled
    const std::string caption = QString::fromStdString(label.resolved()).toUpper().toStdString();

    UI::Font figureFont = theme.tabularFont(valueSize, TembraWeight::semibold);
    figureFont.tracking = -0.01 * valueSize;
    std::vector<UI::View> figureRow{
        UI::Text(value).font(figureFont).foregroundColor(toColor(palette.ink)).tag("statValue")};
    if (unit) {
        figureRow.push_back(UI::Text(*unit)
                                .font(theme.font(15, TembraWeight::medium))
                                .foregroundColor(toColor(palette.inkTertiary))
                                .tag("statUnit"));
    }

    std::vector<UI::View> rows{
        UI::Text(caption)
            .font(captionFont)
            .foregroundColor(toColor(palette.inkTertiary))
            .tag("statLabel"),
        // No baseline guide in our layer: bottom alignment sets the two texts on one line.
        UI::HStack(UI::VerticalAlignment::bottom, 2, std::move(figureRow)).tag("statFigure")};
    if (delta.kind != Delta::Kind::none) {
        rows.push_back(UI::Text(delta.text)
                           .font(theme.font(12, TembraWeight::regular))
                           .foregroundColor(toColor(stat_detail::deltaColor(delta.kind, palette)))
                           .tag("statDelta"));
    }
    std::string spoken = label.resolved() + ", " + value;
    if (unit) {
        spoken += " " + *unit;
    }
    if (delta.kind != Delta::Kind::none) {
        spoken += ", " + delta.text;
    }
    UI::AccessibilityInfo accessibility;
    accessibility.label = spoken;
    return UI::VStack(UI::HorizontalAlignment::leading, 4, std::move(rows))
        .accessibility(accessibility);
}

int StatGridLayout::columnCount(double width) {
    if (!std::isfinite(width)) {
        return 1;
    }
    return std::max(1,
                    static_cast<int>(std::floor((width + spacing) / (minColumnWidth + spacing))));
}

double StatGridLayout::columnWidth(double width) {
    if (!std::isfinite(width)) {
        return minColumnWidth;
    }
    const int columns = columnCount(width);
    return std::max(0.0, (width - spacing * (columns - 1)) / columns);
}

UI::Size StatGridLayout::sizeThatFits(const UI::ProposedSize& proposal,
                                      const UI::LayoutSubviews& subviews) const {
    const double width = proposal.width.value_or(minColumnWidth);
    const int columns = columnCount(width);
    const double column = columnWidth(width);
    double height = 0;
    for (std::size_t start = 0; start < subviews.size(); start += columns) {
        double rowHeight = 0;
        for (std::size_t i = start; i < std::min(subviews.size(), start + columns); ++i) {
            rowHeight =
                std::max(rowHeight, subviews[i].sizeThatFits({column, std::nullopt}).height);
        }
        height += rowHeight + (start > 0 ? spacing : 0);
    }
    return {width, height};
}

void StatGridLayout::placeSubviews(const UI::Rect& bounds, const UI::ProposedSize&,
                                   const UI::LayoutSubviews& subviews) const {
    const int columns = columnCount(bounds.width);
    const double column = columnWidth(bounds.width);
    double y = bounds.y;
    for (std::size_t start = 0; start < subviews.size(); start += columns) {
        double rowHeight = 0;
        const std::size_t end = std::min(subviews.size(), start + columns);
        for (std::size_t i = start; i < end; ++i) {
            rowHeight =
                std::max(rowHeight, subviews[i].sizeThatFits({column, std::nullopt}).height);
        }
        for (std::size_t i = start; i < end; ++i) {
            const double x = bounds.x + static_cast<double>(i - start) * (column + spacing);
            subviews[i].place({x, y}, {column, std::nullopt});
        }
        y += rowHeight + spacing;
    }
}

UI::View StatGrid(std::vector<UI::View> cells) {
    std::vector<UI::View> framed;
    framed.reserve(cells.size());
    for (auto& cell : cells) {
        UI::FlexFrame fill;
        fill.maxWidth = std::numeric_limits<double>::infinity();
        fill.alignment = UI::Alignment::topLeading();
        framed.push_back(cell.frame(fill));
    }
    return UI::CustomLayout(std::make_shared<const StatGridLayout>(), std::move(framed));
}

}  // namespace TembraDesignSystem
