#include "TembraDesignSystem/Controls/TembraSelectionBar.h"

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Overlays/FloatingChrome.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"

namespace TembraDesignSystem {

namespace selection_bar_detail {

using Bar = TembraSelectionBar;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

UI::View overlayGlyph(const Theme& theme, const Bar::Glyph& glyph) {
    return std::visit(
        Overloaded{
            [](const Bar::Glyph::Icon& icon) { return UI::View(TembraIcon(icon.name, 14, 1.5)); },
            [&](const Bar::Glyph::Text& text) {
                UI::Font font =
                    text.mono ? theme.monospacedFont(11, text.weight) : theme.font(12, text.weight);
                font.italic = text.italic;
                font.strikethrough = text.strikethrough;
                return UI::Text(Strings::localized(text.key))
                    .font(font)
                    .lineLimit(1)
                    .fixedSize()
                    .tag("selectionBarText");
            },
            [&](const Bar::Glyph::Labelled& labelled) {
                std::vector<UI::View> parts;
                if (labelled.icon) {
                    parts.push_back(UI::View(TembraIcon(*labelled.icon, 14, 1.5)));
                }
                parts.push_back(UI::Text(Strings::localized(labelled.key))
                                    .font(theme.font(12, TembraWeight::medium))
                                    .lineLimit(1)
                                    .fixedSize()
                                    .tag("selectionBarText"));
                return UI::HStack(UI::VerticalAlignment::center, 4, std::move(parts));
            }},
        glyph.value);
}

struct SelectionBarOverlayItem final : UI::CompositeView {
    explicit SelectionBarOverlayItem(Bar::Act act) : act(std::move(act)) {}
    Bar::Act act;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        auto hovering = context.state<bool>("hovering", false);
        const bool hovered = hovering.get() || context.environment<PreviewHoverKey>();
        const auto colors = selectionBarOverlayColors(theme.palette, act.isOn, hovered);
        const std::string label = Strings::localized(act.accessibilityKey);
        auto face =
            overlayGlyph(theme, act.glyph)
                .foregroundColor(toColor(colors.ink))
                .tag("selectionBarGlyph")
                .padding(UI::EdgeInsets::horizontal(8))
                .frame(UI::FlexFrame{.minWidth = 26, .minHeight = 26})
                .background(UI::View(WashLayer(colors.fill, 6, WashCorners{WashCorners::all},
                                               Motion::easeOut, theme.reduceMotion ? 0 : 0.12)))
                .contentShape({UI::ShapeKind::rectangle});
        return UI::View(PlainButton(face, act.action, label, act.isOn))
            .onHover([hovering](bool inside) { hovering.set(inside); })
            .help(label)
            .tag("selectionBarAct");
    }
};

struct OverlaySeparator final : UI::CompositeView {
    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        return UI::Rectangle(toColor(theme.palette.line))
            .frame(1, 18)
            .padding(UI::EdgeInsets::horizontal(4))
            .accessibility(UI::AccessibilityInfo{std::nullopt, true})
            .tag("selectionBarSeparator");
    }
};

UI::View floatingChromeDivider() {
    return UI::Rectangle(toColor(FloatingChrome::hairline))
        .frame(1, 14)
        .tag("selectionBarSeparator");
}

UI::View floatingChromeAct(const Bar::Act& act) {
    using Role = FloatingChromeButton::Role;
    // `isOn` is not shown in this dress: an act that is on looks like one that is off.
    return std::visit(
        Overloaded{[&](const Bar::Glyph::Icon& icon) {
                       return UI::View(FloatingChromeButton(act.accessibilityKey, Role::quiet,
                                                            icon.name, act.action));
                   },
                   [&](const Bar::Glyph::Text&) {
                       return UI::View(FloatingChromeButton(act.accessibilityKey, Role::quiet,
                                                            std::nullopt, act.action));
                   },
                   [&](const Bar::Glyph::Labelled& labelled) {
                       return UI::View(FloatingChromeButton(labelled.key, Role::quiet,
                                                            labelled.icon, act.action));
                   }},
        act.glyph.value);
}

}  // namespace selection_bar_detail

SelectionBarOverlayColors selectionBarOverlayColors(const Palette& p, bool isOn, bool hovering) {
    if (isOn) {
        return {p.accent, p.surfaceSelected};
    }
    return hovering ? SelectionBarOverlayColors{p.ink, p.surfaceHover}
                    : SelectionBarOverlayColors{p.inkSecondary, TokenColor::clear()};
}

UI::View TembraSelectionBar::body(UI::Context&) const {
    using namespace selection_bar_detail;
    const bool overlay = dress == Dress::overlay;
    std::vector<UI::View> views;
    views.reserve(items.size());
    for (const auto& item : items) {
        if (const auto* act = std::get_if<Act>(&item)) {
            views.push_back(overlay ? UI::View(SelectionBarOverlayItem(*act))
                                    : floatingChromeAct(*act));
        } else {
            views.push_back(overlay ? UI::View(OverlaySeparator()) : floatingChromeDivider());
        }
    }
    auto row = UI::HStack(UI::VerticalAlignment::center, 2, std::move(views));
    const UI::AccessibilityInfo container{Strings::localized(accessibilityKey)};
    if (overlay) {
        return tembraOverlayCard(row.padding(UI::EdgeInsets::horizontal(4)).frame(std::nullopt, 32),
                                 8, Elevation::floating)
            .accessibility(container)
            .tag("selectionBar");
    }
    const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, 12};
    return row.padding(3)
        .background(UI::Fill(toColor(FloatingChrome::fill)))
        .clipShape(outline)
        .shadow({toColor(FloatingChrome::shadowColor), 14, 0, 8}, outline)
        .accessibility(container)
        .tag("selectionBar");
}

}  // namespace TembraDesignSystem
