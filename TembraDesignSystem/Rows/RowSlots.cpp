#include "TembraDesignSystem/Rows/RowSlots.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View RowNeighbourHairline::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    // Read both boxes, so the line comes back as soon as the pointer leaves either row.
    const bool ownHovered = own->isHovering();
    const bool previousHovered = previous && previous->isHovering();
    if (!shows || lifted || ownHovered || previousHovered) {
        return UI::EmptyView();
    }
    return UI::Fill(toColor(theme.palette.lineSoft)).frame(std::nullopt, 1);
}

RowMain::RowMain(LocalizedKey titleKey, std::optional<LocalizedKey> metaKey)
    : title(DisplayText::catalog(std::move(titleKey))) {
    if (metaKey) {
        meta = DisplayText::catalog(std::move(*metaKey));
    }
}

RowMain::RowMain(std::string titleText, std::optional<std::string> metaText)
    : title(DisplayText::verbatim(titleText)),
      revealText(metaText ? titleText + "\n" + *metaText : titleText) {
    if (metaText) {
        meta = DisplayText::verbatim(*metaText);
    }
}

UI::View RowMain::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> lines{title.text()
                                    .font(theme.font(13, TembraWeight::medium))
                                    .foregroundColor(toColor(theme.palette.ink))
                                    .lineLimit(1)
                                    .truncation(UI::TextTruncation::tail)
                                    .tag("rowTitle")};
    if (meta) {
        lines.push_back(meta->text()
                            .font(theme.font(12, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary))
                            .lineLimit(1)
                            .truncation(UI::TextTruncation::tail)
                            .tag("rowMeta"));
    }
    auto column =
        UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(lines))
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()});
    return revealText ? column.help(*revealText) : column;
}

UI::View RowTime::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::Text(time)
        .font(theme.tabularFont(12, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkSecondary))
        .frame(62, std::nullopt, UI::Alignment::leading());
}

UI::View RowEdge::body(UI::Context&) const {
    return UI::Capsule(toColor(color))
        .frame(3, std::nullopt)
        .frame(UI::FlexFrame{.maxHeight = UI::infinity});
}

}  // namespace TembraDesignSystem
