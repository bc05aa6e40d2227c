#include "TembraDesignSystem/Components/DisclosureChevron.h"

#include <numbers>

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

ChevronGlyphView::ChevronGlyphView() : glyph_(std::make_shared<UI::Layer>()) {
    setWantsLayer(true);
    const double size = TembraDisclosureChevron::glyphSize;
    glyph_->boundsSize = {size, size};
    glyph_->path = IconGeometry::path(IconName::chevdown, size, size);
    glyph_->lineWidth = TembraIcon(IconName::chevdown, size, 1.4).lineWidth();
    glyph_->roundCap = true;
    backingLayer()->addSublayer(glyph_);
}

void ChevronGlyphView::layout() {
    glyph_->position = {boundsSize().width / 2, boundsSize().height / 2};
}

void ChevronGlyphView::apply(bool expanded, UI::Color ink, bool animated) {
    glyph_->strokeColor = ink;
    if (expanded_ == expanded) {
        return;
    }
    const double from = glyph_->presentation(now()).rotation;
    const double to = expanded ? std::numbers::pi : 0;
    glyph_->rotation = to;
    // The first state shows at once; later changes turn unless motion is reduced.
    if (expanded_ && animated) {
        UI::LayerPropertyAnimation turn;
        turn.property = UI::LayerProperty::rotation;
        turn.from = from;
        turn.to = to;
        const auto& curve = Motion::easeStandard;
        turn.curve = UI::TimingCurve{curve.p1x, curve.p1y, curve.p2x, curve.p2y};
        glyph_->addAnimation("turn", {{turn}, TembraDisclosureChevron::turnDuration}, now());
    } else {
        glyph_->removeAnimation("turn");
    }
    expanded_ = expanded;
}

double ChevronGlyphView::rotation() const {
    return glyph_->presentation(now()).rotation;
}

UI::View TembraDisclosureChevron::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    auto hovering = context.state<bool>("hovering", false);
    const UI::ShapeOutline box{UI::ShapeKind::roundedRectangle, 8};
    const bool expanded = isExpanded;
    const UI::Color ink = toColor(palette.inkTertiary);
    const bool animated = !theme.reduceMotion;
    auto glyph =
        UI::LayerHost([] { return std::make_shared<ChevronGlyphView>(); },
                      [expanded, ink, animated](UI::LayerView& view, bool) {
                          static_cast<ChevronGlyphView&>(view).apply(expanded, ink, animated);
                      })
            .frame(glyphSize, glyphSize)
            .tag("chevronGlyph");
    UI::AccessibilityInfo accessibility;
    accessibility.hidden = true;
    return UI::Fill(UI::Color{0, 0, 0, 0})
        .background(WashLayer(hovering.get() ? palette.surfaceHover : TokenColor::clear(), 8,
                              WashCorners{WashCorners::all}, Motion::easeStandard,
                              theme.reduceMotion ? 0 : Motion::fast))
        .overlay(UI::ShapeView(box, std::nullopt, toColor(palette.lineStrong), 1, true)
                     .tag("chevronFrame"))
        .overlay(glyph)
        .frame(boxSize, boxSize)
        .contentShape(box)
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .accessibility(accessibility)
        .tag("disclosureChevron");
}

}  // namespace TembraDesignSystem
