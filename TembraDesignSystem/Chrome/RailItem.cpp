#include "TembraDesignSystem/Chrome/RailItem.h"

#include <QString>
#include <cmath>
#include <vector>

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

bool RailCollapse::isNarrow(double width) {
    return !std::isnan(width) && width < narrowThreshold;
}

bool RailCollapse::isCollapsed(bool userCollapsed, double width) {
    return userCollapsed || isNarrow(width);
}

UI::View RailItem::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    const auto hovering = context.state<bool>("hovering", false);
    const bool hovered = hovering.get();
    const TokenColor ink = isActive  ? palette.accent
                           : hovered ? palette.railTextBright
                                     : palette.railText;
    const TokenColor wash = isActive  ? palette.railActive
                            : hovered ? palette.railHover
                                      : TokenColor::clear();
    const std::string title = Strings::localized({titleKey(destination), {}});

    std::vector<UI::View> row{UI::View(TembraIcon(icon(destination), 18, 1.5))
                                  .foregroundColor(toColor(ink))
                                  .tag("railItemIcon")};
    if (!collapsed) {
        row.push_back(UI::Text(title)
                          .font(theme.font(13, TembraWeight::medium))
                          .foregroundColor(toColor(ink))
                          .lineLimit(std::nullopt)
                          .tag("railItemTitle"));
        row.push_back(UI::Spacer(0));
        if (badge) {
            // The rail's figures: 11-point semibold with tabular digits, scaled as text is.
            row.push_back(
                UI::Text(std::to_string(*badge))
                    .font(theme.tabularFont(11, TembraWeight::semibold))
                    .foregroundColor(toColor(isActive ? palette.accent : palette.railTextMuted))
                    .tag("railItemBadge"));
        }
    }
    const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, 8};
    // The whole rounded row takes the click, empty space between title and badge included.
    UI::View label =
        UI::HStack(UI::VerticalAlignment::center, 12, std::move(row))
            .padding(UI::EdgeInsets{8, collapsed ? 0.0 : 12.0, 8, collapsed ? 0.0 : 12.0})
            .frame(UI::FlexFrame{
                .maxWidth = UI::infinity,
                .minHeight = 32,
                .alignment = collapsed ? UI::Alignment::center() : UI::Alignment::leading()})
            .background(UI::View(WashLayer(wash, 8, WashCorners{WashCorners::all},
                                           Motion::easeStandard, theme.reduceMotion ? 0.0 : 0.12)))
            .clipShape(outline);
    label = UI::View(PlainButton(std::move(label), action, title, isActive))
                .onHover([hovering](bool inside) { hovering.set(inside); });
    if (collapsed)
        label = label.help(title);
    return label.tag("railItem." + std::string(rawValue(destination)));
}

UI::View RailSectionLabel::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::Font font = theme.font(11, TembraWeight::semibold);
    // 0.06 of the design size, not scaled with the text.
    font.tracking = 0.66;
    const std::string upper =
        QString::fromStdString(Strings::localized({text, {}})).toUpper().toStdString();
    return UI::Text(upper)
        .font(font)
        .foregroundColor(toColor(theme.palette.railTextMuted))
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .padding(UI::EdgeInsets{16, 8, 8, 8})
        .tag("railSectionLabel");
}

}  // namespace TembraDesignSystem
