#include "TembraDesignSystem/Controls/TembraSegment.h"

#include <memory>

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

namespace segment_detail {

constexpr double itemDuration = 0.12;  // seconds

std::optional<UI::Animation> itemAnimation(bool reduceMotion) {
    if (reduceMotion) {
        return std::nullopt;
    }
    return toAnimation(Motion::easeOut, itemDuration);
}

TokenColor inkFor(const Palette& palette, bool isEnabled, bool selected, bool hovering) {
    if (!isEnabled) {
        return palette.inkGhost;
    }
    return selected || hovering ? palette.ink : palette.inkSecondary;
}

// The ink copy: the only reader of the hover flag besides the wash.
struct SegmentItemInk final : UI::CompositeView {
    SegmentItemInk(std::shared_ptr<RowHoverState> hover, bool selected, bool isEnabled,
                   UI::View label)
        : hover(std::move(hover)),
          selected(selected),
          isEnabled(isEnabled),
          label(std::move(label)) {}
    std::shared_ptr<RowHoverState> hover;
    bool selected;
    bool isEnabled;
    UI::View label;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        const bool hovering = hover->isHovering();
        return label.foregroundColor(toColor(inkFor(theme.palette, isEnabled, selected, hovering)))
            .animation(itemAnimation(theme.reduceMotion), hovering ? 1 : 0)
            .tag("segmentInk");
    }
};

struct SegmentItemWash final : UI::CompositeView {
    SegmentItemWash(std::shared_ptr<RowHoverState> hover, bool selected, bool isEnabled)
        : hover(std::move(hover)), selected(selected), isEnabled(isEnabled) {}
    std::shared_ptr<RowHoverState> hover;
    bool selected;
    bool isEnabled;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        const bool washed = isEnabled && !selected && hover->isHovering();
        const TokenColor fill = washed ? theme.palette.surfaceHover : TokenColor::clear();
        return UI::Fill({0, 0, 0, 0})
            .background(UI::View(WashLayer(fill, 6, WashCorners{15}, Motion::easeOut,
                                           theme.reduceMotion ? 0 : itemDuration)))
            .animation(std::nullopt, washed ? 1 : 0);
    }
};

struct SegmentItemDress final : UI::CompositeView {
    SegmentItemDress(UI::View content, bool selected, bool hoverWash, bool isEnabled)
        : content(std::move(content)),
          selected(selected),
          hoverWash(hoverWash),
          isEnabled(isEnabled) {}
    UI::View content;
    bool selected;
    bool hoverWash;
    bool isEnabled;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        auto hover = context.object<RowHoverState>(
            "segment.hover", [] { return std::make_shared<RowHoverState>(); });
        UI::FlexFrame height;
        height.minHeight = 26;
        UI::View dressed =
            content.hidden()
                .overlay(UI::View(SegmentItemInk(hover, selected, isEnabled, content)))
                .frame(height);
        if (hoverWash) {
            dressed = dressed.background(UI::View(SegmentItemWash(hover, selected, isEnabled)));
        }
        dressed = dressed
                      .background(UI::Fill(
                          toColor(selected ? theme.palette.segmentActive : TokenColor::clear())))
                      .clipShape({UI::ShapeKind::roundedRectangle, 6});
        if (selected) {
            dressed = tembraElevation(dressed, Elevation::raised, 6);
        }
        return dressed.onHover([hover](bool inside) { hover->setHovering(inside); });
    }
};

UI::View segmentPlate(std::vector<UI::View> items, std::optional<std::size_t> selectedIndex,
                      UI::Context& context) {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::HStack(UI::VerticalAlignment::center, 2, std::move(items))
        .padding(3)
        .background(UI::Fill(toColor(theme.palette.surfaceSunken)))
        .clipShape({UI::ShapeKind::roundedRectangle, 8})
        .animation(itemAnimation(theme.reduceMotion), selectedIndex ? *selectedIndex + 1 : 0)
        .tag("segment");
}

}  // namespace segment_detail

UI::View segmentItemDress(UI::View content, bool selected, bool hoverWash, bool isEnabled) {
    return segment_detail::SegmentItemDress(std::move(content), selected, hoverWash, isEnabled);
}

UI::View TembraSegmentItem::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto text = UI::Text(Strings::localized(label))
                    .font(theme.font(12, TembraWeight::medium))
                    .lineLimit(1)
                    .padding(UI::EdgeInsets::horizontal(12));
    auto button = UI::View(PlainButton(segmentItemDress(std::move(text), selected, false, true),
                                       action, Strings::localized(label), selected))
                      .tag("segmentItem");
    if (help) {
        button = button.help(Strings::localized(*help));
    }
    return button;
}

}  // namespace TembraDesignSystem
