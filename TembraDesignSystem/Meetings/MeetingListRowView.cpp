#include "TembraDesignSystem/Meetings/MeetingListRowView.h"

#include <limits>
#include <vector>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/TextDensity.h"

namespace TembraDesignSystem {

namespace meeting_list_row_detail {

std::optional<std::string> countText(std::int64_t count, const char* singularKey,
                                     const char* pluralKey) {
    if (count < 1) {
        return std::nullopt;
    }
    return Strings::localized(
        LocalizedKey{count == 1 ? singularKey : pluralKey, {std::to_string(count)}});
}

// The text as runs of plain and marked characters, drawn side by side. Marked runs come from
// ranges the highlighter accepted, so no run splits a character.
UI::View markedText(const std::string& text, const std::vector<SearchHighlighter::Range>& ranges,
                    const SearchMark& mark, UI::Color plainInk) {
    const auto accepted =
        SearchHighlighter::highlighted(text, ranges, mark, SearchHighlighter::MarkTreatment::fill);
    std::vector<bool> marked(text.size(), false);
    for (const auto& run : accepted.runs) {
        for (std::size_t i = run.range.lowerBound; i < run.range.upperBound && i < text.size();
             ++i) {
            marked[i] = true;
        }
    }
    std::vector<UI::View> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && marked[end] == marked[start]) {
            ++end;
        }
        auto piece = UI::Text(text.substr(start, end - start));
        if (marked[start]) {
            pieces.push_back(piece.foregroundColor(toColor(mark.ink))
                                 .background(UI::Fill(toColor(mark.fill)))
                                 .tag("searchMark"));
        } else {
            pieces.push_back(piece.foregroundColor(plainInk));
        }
        start = end;
    }
    return UI::HStack(UI::VerticalAlignment::center, 0, std::move(pieces));
}

UI::View line(UI::View content, const Theme& theme, double size, TembraWeight weight) {
    return tembraDensityLineLimit(content.font(theme.font(size, weight)), 1)
        .frame(UI::FlexFrame{.minHeight = 18});
}

}  // namespace meeting_list_row_detail

std::optional<std::string> meetingAttendeeCountText(std::int64_t count) {
    return meeting_list_row_detail::countText(count, "meetings.meta.attendee %lld",
                                              "meetings.meta.attendees %lld");
}

std::optional<std::string> meetingActionItemCountText(std::int64_t count) {
    return meeting_list_row_detail::countText(count, "meetings.meta.actionItem %lld",
                                              "meetings.meta.actionItems %lld");
}

std::string meetingMetaLine(const std::optional<std::string>& timeText, std::int64_t attendeeCount,
                            MeetingListStatus status) {
    std::vector<std::string> parts;
    if (timeText && !timeText->empty()) {
        parts.push_back(*timeText);
    }
    if (auto attendees = meetingAttendeeCountText(attendeeCount)) {
        parts.push_back(std::move(*attendees));
    }
    parts.push_back(label(status));
    std::string joined;
    for (const auto& part : parts) {
        joined += (joined.empty() ? "" : " \u00B7 ") + part;
    }
    return joined;
}

UI::View MeetingListRowView::body(UI::Context& context) const {
    using namespace meeting_list_row_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    const ListRowHover hover(context);
    const bool hovering = hover.wrappedValue()->isHovering();
    const SearchMark shownMark = mark ? *mark : SearchMark(palette);
    const std::string trimmedQuery = MeetingText::trimmed(query);

    auto stripe =
        UI::Rectangle(toColor(palette.eventInkFor(item.hue))).frame(3, 14).tag("meetingRowStripe");
    std::vector<SearchHighlighter::Range> titleRanges;
    if (!trimmedQuery.empty()) {
        titleRanges = SearchHighlighter::matchRanges(trimmedQuery, item.title);
    }
    auto title = line(markedText(item.title, titleRanges, shownMark, toColor(palette.ink)), theme,
                      13, TembraWeight::medium)
                     .tag("meetingRowTitle");
    std::vector<UI::View> lines{UI::HStack(UI::VerticalAlignment::center, 8,
                                           {std::move(stripe), std::move(title), UI::Spacer(0)})};

    // The status word keeps its colour only when the line ends with it.
    const std::string statusLabel = label(item.status);
    UI::View meta = UI::Text(metaLine).foregroundColor(toColor(palette.inkTertiary));
    if (metaLine.size() >= statusLabel.size() &&
        metaLine.compare(metaLine.size() - statusLabel.size(), statusLabel.size(), statusLabel) ==
            0) {
        const bool recording = item.status == MeetingListStatus::recording;
        const TokenColor statusInk = recording ? palette.critical
                                     : item.status == MeetingListStatus::summarizing
                                         ? palette.inkSecondary
                                         : palette.inkTertiary;
        meta = UI::HStack(
            UI::VerticalAlignment::center, 0,
            {UI::Text(metaLine.substr(0, metaLine.size() - statusLabel.size()))
                 .foregroundColor(toColor(palette.inkTertiary)),
             UI::Text(statusLabel)
                 .font(theme.font(11, recording ? TembraWeight::semibold : TembraWeight::regular))
                 .foregroundColor(toColor(statusInk))
                 .tag("meetingRowStatus")});
    }
    lines.push_back(line(std::move(meta), theme, 11, TembraWeight::regular)
                        .padding(UI::EdgeInsets{0, 11, 0, 0})
                        .tag("meetingRowMeta"));

    std::string spoken = item.title + ", " + metaLine;
    if (contentHit) {
        const std::string hitLabel =
            Strings::localized(LocalizedKey{"transcripts.row.hit.transcript", {}});
        UI::View snippet = UI::Text(*contentHit).foregroundColor(toColor(palette.inkTertiary));
        if (!query.empty()) {
            std::vector<SearchHighlighter::Range> ranges;
            if (!trimmedQuery.empty()) {
                ranges = SearchHighlighter::wordRanges(trimmedQuery, *contentHit);
            }
            snippet = markedText(*contentHit, ranges, shownMark, toColor(palette.ink));
        }
        lines.push_back(
            line(UI::HStack(UI::VerticalAlignment::center, 0,
                            {UI::Text(hitLabel + " ").foregroundColor(toColor(palette.inkTertiary)),
                             std::move(snippet)}),
                 theme, 11, TembraWeight::regular)
                .padding(UI::EdgeInsets{0, 11, 0, 0})
                .tag("meetingRowSnippet"));
        spoken += ", " + hitLabel + " " + *contentHit;
    }

    UI::FlexFrame fill;
    fill.maxWidth = std::numeric_limits<double>::infinity();
    fill.alignment = UI::Alignment::leading();
    const TokenColor wash = selected   ? palette.surfaceSelected
                            : hovering ? palette.surfaceHover
                                       : TokenColor::clear();
    UI::View accent =
        selected ? UI::Fill(toColor(palette.accent)).frame(2, std::nullopt).tag("meetingRowAccent")
                 : UI::EmptyView();
    auto content = UI::VStack(UI::HorizontalAlignment::leading, 2, std::move(lines))
                       .padding(UI::EdgeInsets{0, 2, 0, 0})
                       .padding(UI::EdgeInsets{8, 16, 8, 16})
                       .frame(fill)
                       .background(UI::Fill(toColor(wash)).tag("meetingRowWash"))
                       .overlay(std::move(accent), UI::Alignment::leading())
                       .contentShape({});
    return hover.tracking(UI::View(PlainButton(std::move(content), onSelect, spoken, selected)))
        .tag("meetingListRow");
}

}  // namespace TembraDesignSystem
