#pragma once

// The standard slots of a row: the hairline a row draws over its top edge, the main text column,
// the fixed-width time column and the thin coloured edge bar.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

enum class RowPairEdge { none, adjacent, detached };

// Drawn only while shown, not lifted, and neither this row nor the one above it is hovered.
struct RowNeighbourHairline final : UI::CompositeView {
    RowNeighbourHairline(bool shows, bool lifted, std::shared_ptr<RowHoverState> own,
                         std::shared_ptr<RowHoverState> previous)
        : shows(shows), lifted(lifted), own(std::move(own)), previous(std::move(previous)) {}

    bool shows;
    bool lifted;
    std::shared_ptr<RowHoverState> own;
    std::shared_ptr<RowHoverState> previous;  // may be absent

    UI::View body(UI::Context& context) const override;
};

struct RowMain final : UI::CompositeView {
    // From keys: looked up, no tooltip.
    RowMain(LocalizedKey title, std::optional<LocalizedKey> meta);
    // From plain strings: shown as they are; the tooltip is the whole text.
    RowMain(std::string title, std::optional<std::string> meta);

    DisplayText title;
    std::optional<DisplayText> meta;
    std::optional<std::string> revealText;

    UI::View body(UI::Context& context) const override;
};

struct RowTime final : UI::CompositeView {
    explicit RowTime(std::string time) : time(std::move(time)) {}
    std::string time;
    UI::View body(UI::Context& context) const override;
};

struct RowEdge final : UI::CompositeView {
    explicit RowEdge(TokenColor color) : color(color) {}
    TokenColor color;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
