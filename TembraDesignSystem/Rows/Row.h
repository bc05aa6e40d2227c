#pragma once

// The list row: a full-width strip with the spacing, padding and minimum height of a density, a
// rounded wash while selected, highlighted or hovered, an optional action over the whole row, and
// its hover flag handed to its content as `rowHover`.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Rows/RowHover.h"

namespace TembraDesignSystem {

enum class RowDensity { list, compact, rail, rank, speaker, note, spacious };

struct RowDensityMetrics {
    double contentSpacing;
    double horizontalPadding;
    double verticalPadding;
    double minimumHeight;
};
RowDensityMetrics metrics(RowDensity density);

enum class RowCorner { rounded, square };

struct Row final : UI::CompositeView {
    Row(bool selected, bool highlighted, RowDensity density, RowCorner corner,
        std::function<void()> action, std::vector<UI::View> content)
        : selected(selected),
          highlighted(highlighted),
          density(density),
          corner(corner),
          action(std::move(action)),
          content(std::move(content)) {}

    bool selected;
    bool highlighted;
    RowDensity density;
    RowCorner corner;
    std::function<void()> action;  // empty: the row is not a button
    std::vector<UI::View> content;

    UI::View body(UI::Context& context) const override;
};

// The row state colours as a plain colour, for rows that draw their own box.
struct RowBoxWash final : UI::CompositeView {
    RowBoxWash(std::shared_ptr<RowHoverState> hover, bool selected, bool focused)
        : hover(std::move(hover)), selected(selected), focused(focused) {}

    std::shared_ptr<RowHoverState> hover;
    bool selected;
    bool focused;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
