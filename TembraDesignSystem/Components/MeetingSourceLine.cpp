#include "TembraDesignSystem/Components/MeetingSourceLine.h"

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View SourceStick::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::Rectangle(toColor(theme.palette.eventInkFor(hue))).tag("sourceStick").frame(3, 10);
}

UI::View SourceLineInk::body(UI::Context&) const {
    return line(hover->isHovering());
}

double MeetingSourceLine::designSize(Register registerKind) {
    return registerKind == Register::ledger ? 11 : 12;
}

namespace meeting_source_line_detail {

struct RowParts {
    UI::View title;
    MeetingSourceLine::Mark mark;
    std::optional<std::string> whenDay;
    double size;  // design points
};

UI::View row(const RowParts& parts, const Theme& theme, bool hovering) {
    std::vector<UI::View> items;
    switch (parts.mark.kind) {
        case MeetingSourceLine::Mark::Kind::hue:
            items.push_back(UI::View(SourceStick(parts.mark.hueValue)));
            break;
        case MeetingSourceLine::Mark::Kind::neutral:
            items.push_back(UI::View(SourceStick(std::nullopt)));
            break;
        case MeetingSourceLine::Mark::Kind::unmarked:
            break;
    }
    UI::Font titleFont = theme.font(parts.size, TembraWeight::regular);
    titleFont.underline = hovering;
    items.push_back(parts.title.font(titleFont)
                        .foregroundColor(toColor(hovering ? theme.palette.inkSecondary
                                                          : theme.palette.inkTertiary))
                        .lineLimit(1)
                        .tag("sourceTitle"));
    if (parts.whenDay) {
        items.push_back(UI::Text("\u00B7 " + *parts.whenDay)
                            .font(theme.tabularFont(parts.size, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary.withOpacity(0.8)))
                            .lineLimit(1)
                            .fixedSize(true, false)
                            .tag("sourceDay"));
    }
    UI::AccessibilityInfo hidden;
    hidden.hidden = true;
    items.push_back(UI::Text(Strings::localized(LocalizedKey{"actionItems.source.open", {}}))
                        .font(theme.font(parts.size, TembraWeight::regular))
                        .foregroundColor(toColor(theme.palette.inkSecondary))
                        .fixedSize(true, false)
                        .opacity(hovering ? 1 : 0)
                        .accessibility(hidden)
                        .tag("sourceOpen"));
    return UI::HStack(UI::VerticalAlignment::center, 4, std::move(items));
}

}  // namespace meeting_source_line_detail

UI::View MeetingSourceLine::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hover = context.object<RowHoverState>("sourceLine.hover",
                                               [] { return std::make_shared<RowHoverState>(); });
    const meeting_source_line_detail::RowParts parts{title, mark, whenDay,
                                                     designSize(registerKind)};
    auto ink = SourceLineInk(hover, [parts, theme](bool hovering) {
        return meeting_source_line_detail::row(parts, theme, hovering).tag("sourceInk");
    });
    UI::View label = meeting_source_line_detail::row(parts, theme, false)
                         .hidden()
                         .overlay(UI::View(std::move(ink)), UI::Alignment::leading())
                         .contentShape({});
    return UI::View(PlainButton(std::move(label), action))
        .help(Strings::localized(LocalizedKey{"actionItems.source.openTitle %@", {plainTitle}}))
        .onHover([hover](bool inside) { hover->setHovering(inside); })
        .tag("sourceLine");
}

}  // namespace TembraDesignSystem
