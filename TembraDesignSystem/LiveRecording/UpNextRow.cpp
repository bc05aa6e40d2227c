#include "TembraDesignSystem/LiveRecording/UpNextRow.h"

#include <vector>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace up_next_row_detail {

UI::View recordPill(const Theme& theme, UpNextRow::Mark mark) {
    const bool primary = mark == UpNextRow::Mark::primary;
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 8};
    auto pill =
        UI::View(TembraButtonLabel(DisplayText::catalog({"live.ready.upnext.record", {}}),
                                   IconName::mic, TembraButton::Size::sm, false))
            .font(theme.font(12, TembraWeight::medium))
            .foregroundColor(toColor(primary ? theme.palette.primaryText : theme.palette.ink))
            .background(UI::Fill(toColor(primary ? theme.palette.primary : theme.palette.surface)))
            .clipShape(shape);
    if (!primary) {
        pill = pill.overlay(
            UI::ShapeView(shape, std::nullopt, toColor(theme.palette.lineStrong), 1, true));
    }
    return pill.tag("upNextRecord");
}

}  // namespace up_next_row_detail

UI::View UpNextRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const UI::Color barColor = toColor(theme.palette.eventInkFor(hue));
    auto text =
        UI::VStack(UI::HorizontalAlignment::leading, 0,
                   {UI::Text(title)
                        .font(theme.font(13, TembraWeight::medium))
                        .foregroundColor(toColor(theme.palette.ink))
                        .lineLimit(1)
                        .truncation(UI::TextTruncation::tail)
                        .tag("upNextTitle"),
                    UI::Text(whenText)
                        .font(theme.tabularFont(11, TembraWeight::regular))
                        .foregroundColor(toColor(theme.palette.inkTertiary))
                        .lineLimit(1)
                        .truncation(UI::TextTruncation::middle)
                        .tag("upNextWhen")})
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()});
    const UI::ShapeOutline card{UI::ShapeKind::roundedRectangle, 16};
    auto label = UI::HStack(UI::VerticalAlignment::center, 12,
                            {UI::Rectangle(barColor).frame(3, std::nullopt).tag("upNextHueBar"),
                             text, up_next_row_detail::recordPill(theme, mark)})
                     .padding(UI::EdgeInsets{12, 16, 12, 16})
                     .frame(UI::FlexFrame{.maxWidth = UI::infinity})
                     .background(UI::Fill(toColor(theme.palette.surfaceRaised)))
                     .clipShape(card)
                     .contentShape(card)
                     .fixedSize(false, true);
    UI::View row = PlainButton(label, action, a11yLabel);
    if (help) {
        row = row.help(*help);
    }
    return row.padding(UI::EdgeInsets{16, 0, 0, 0}).tag("upNextRow");
}

}  // namespace TembraDesignSystem
