#include "TembraDesignSystem/Meetings/MeetingPlaneHead.h"

#include <chrono>
#include <optional>
#include <utility>

#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Layouts/InlineOrStackedReflow.h"
#include "TembraDesignSystem/Meetings/MeetingListRowView.h"
#include "TembraDesignSystem/Meetings/MeetingListView.h"
#include "TembraDesignSystem/Meetings/MeetingPeopleLink.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/TranscriptImport/AttachEventPanel.h"
#include "TembraDesignSystem/TranscriptImport/EditableMeetingTitle.h"
#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/Wording/DurationWords.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

namespace meeting_plane_head_detail {

constexpr const char* separatorText = " \u00B7 ";

std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

UI::View factText(const Theme& theme, const std::string& text, const std::string& tag) {
    return UI::Text(text)
        .font(theme.font(12, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .tag(tag);
}

UI::View separator(const Theme& theme) {
    return factText(theme, "\u00B7", "headFactSeparator");
}

UI::View sourceFact(const Theme& theme, const MeetingPlaneHead& head) {
    const MeetingDetail& detail = head.detail;
    if (!detail.sourceLabel) {
        return factText(theme,
                        Strings::localized(LocalizedKey{"meetings.detail.noCalendarEvent", {}}),
                        "headFactNoEvent");
    }
    const TokenColor dot =
        detail.hue ? theme.palette.eventColors(*detail.hue).ink : theme.palette.lineStrong;
    auto row = UI::HStack(UI::VerticalAlignment::center, 4,
                          {UI::Circle(toColor(dot)).frame(7, 7).tag("headSourceDot"),
                           UI::Text(*detail.sourceLabel)
                               .font(theme.font(12, TembraWeight::medium))
                               .foregroundColor(toColor(theme.palette.inkSecondary))})
                   .contentShape(UI::ShapeOutline{});
    if (!head.onOpenCalendarEvent)
        return row.tag("headFactSource");
    return UI::View(PlainButton(std::move(row), head.onOpenCalendarEvent))
        .help(Strings::localized(LocalizedKey{"meetings.detail.openEvent.help", {}}))
        .tag("headFactSourceButton");
}

UI::View statusFact(const Theme& theme, const MeetingDetail& detail) {
    const bool summarizing = detail.summaryStatus == MeetingSummaryStatus::summarizing;
    std::vector<UI::View> parts;
    if (summarizing) {
        // The indeterminate bar, kept small, stands in for a spinner as elsewhere in the
        // meeting detail.
        parts.push_back(UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent))
                            .frame(16, ProgressBar::height)
                            .tag("headStatusSpinner"));
    }
    parts.push_back(UI::Text(MeetingHeadWords::statusLabel(detail))
                        .font(theme.font(12, TembraWeight::regular))
                        .foregroundColor(toColor(summarizing ? theme.palette.inkSecondary
                                                             : theme.palette.inkTertiary))
                        .tag("headStatusWord"));
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts)).tag("headFactStatus");
}

UI::View factsRow(const Theme& theme, const MeetingPlaneHead& head) {
    const MeetingDetail& detail = head.detail;
    std::vector<UI::View> items;
    if (const auto origin = MeetingOriginWords::key(detail.origin, detail.importSource)) {
        items.push_back(
            factText(theme, Strings::localized(LocalizedKey{*origin, {}}), "headFactOrigin"));
        items.push_back(separator(theme));
    }
    items.push_back(sourceFact(theme, head));
    if (detail.earlierInSeriesCount >= 1) {
        items.push_back(separator(theme));
        items.push_back(factText(
            theme,
            Strings::localized(LocalizedKey{"meetings.detail.earlierInSeries %lld",
                                            {std::to_string(detail.earlierInSeriesCount)}}),
            "headFactSeries"));
    }
    items.push_back(separator(theme));
    items.push_back(statusFact(theme, detail));
    if (detail.sourceDisconnected) {
        items.push_back(separator(theme));
        items.push_back(factText(
            theme, Strings::localized(LocalizedKey{"meetings.detail.sourceDisconnected", {}}),
            "headFactDisconnected"));
    }
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(items))
        .lineLimit(1)
        .tag("meetingHeadFacts");
}

UI::View attendeeGroup(const Theme& theme, const MeetingPlaneHead& head) {
    const auto& attendees = head.detail.attendees;
    const auto count = meetingAttendeeCountText(static_cast<std::int64_t>(attendees.size()));
    std::vector<UI::View> parts;
    if (count) {
        parts.push_back(UI::HStack(UI::VerticalAlignment::center, 4,
                                   {UI::View(TembraIcon(IconName::user, 13, 1.5))
                                        .foregroundColor(toColor(theme.palette.inkTertiary)),
                                    UI::Text(*count)
                                        .font(theme.font(13, TembraWeight::regular))
                                        .foregroundColor(toColor(theme.palette.inkSecondary))})
                            .tag("headAttendeeCount"));
        parts.push_back(MeetingPeopleLink(attendees, head.onOpenPerson));
    }
    return UI::HStack(UI::VerticalAlignment::center, 12, std::move(parts));
}

UI::View actionGroup(const MeetingPlaneHead& head) {
    std::vector<UI::View> parts;
    if (head.detail.isStandalone)
        parts.push_back(AttachEventPanel(head.attachableEvents, head.onAttach));
    parts.push_back(UI::View(TembraButton(LocalizedKey{"meetings.detail.copy", {}},
                                          TembraButton::Role::secondary, TembraButton::Size::sm,
                                          IconName::copy, false, false, head.onCopy))
                        .tag("headCopy"));
    if (head.onEmail) {
        parts.push_back(UI::View(TembraButton(LocalizedKey{"meetings.detail.email", {}},
                                              TembraButton::Role::secondary, TembraButton::Size::sm,
                                              IconName::mail, false, false, head.onEmail))
                            .tag("headEmail"));
    }
    parts.push_back(UI::View(TembraButton(LocalizedKey{"meetings.detail.delete", {}},
                                          TembraButton::Role::danger, TembraButton::Size::sm,
                                          IconName::trash, false, false, head.onDelete))
                        .tag("headDelete"));
    return UI::HStack(UI::VerticalAlignment::center, 12, std::move(parts)).tag("headActions");
}

}  // namespace meeting_plane_head_detail

std::string MeetingPlaneHead::eyebrowText(const MeetingDetail& detail, std::int64_t nowMs,
                                          const LocalizedCalendar& calendar) {
    std::vector<std::string> parts{meetingDayText(detail.startMs, nowMs, calendar),
                                   meetingTimeRangeText(detail.startMs, detail.endMs)};
    if (detail.durationSeconds && *detail.durationSeconds >= 1)
        parts.push_back(DurationWords::roundedMinutes(*detail.durationSeconds));
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += meeting_plane_head_detail::separatorText;
        text += part;
    }
    return text;
}

void MeetingPlaneHead::commitRename(const TembraDiagnosticsSink& diagnostics,
                                    const std::function<void(std::string)>& onRenameCommit,
                                    std::string title) {
    if (diagnostics.sink)
        diagnostics.sink("meetings.detail rename committed");
    if (onRenameCommit)
        onRenameCommit(std::move(title));
}

UI::View MeetingPlaneHead::body(UI::Context& context) const {
    namespace detail_ = meeting_plane_head_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const TembraDiagnosticsSink diagnostics = context.environment<TembraDiagnosticsKey>();
    const std::int64_t nowMs = now ? now() : detail_::systemNowMs();

    const auto rename = onRenameCommit;
    auto title = UI::View(EditableMeetingTitle(
        detail.title,
        [diagnostics, rename](std::string text) {
            commitRename(diagnostics, rename, std::move(text));
        },
        true, false));

    InlineOrStackedReflow reflow;
    reflow.spacing = 12;
    reflow.leading = InlineOrStackedReflow::Growth::hugs;
    reflow.trailing = InlineOrStackedReflow::Growth::hugs;
    reflow.inlineAlignment = UI::VerticalAlignment::center;
    reflow.inlineDistribution = InlineOrStackedReflow::InlineDistribution::spread;
    auto people = reflow({detail_::attendeeGroup(theme, *this), detail_::actionGroup(*this)})
                      .padding(UI::EdgeInsets{4, 0, 0, 0})
                      .tag("meetingHeadPeopleRow");

    auto column = UI::VStack(
        UI::HorizontalAlignment::leading, 8,
        {UI::View(
             Eyebrow(DisplayText::verbatim(eyebrowText(detail, nowMs, CachedCalendar::current()))))
             .tag("meetingHeadEyebrow"),
         std::move(title), detail_::factsRow(theme, *this), std::move(people)});
    // A new title from outside (a rename landing, another meeting's load) is worth a line; the
    // first display is not.
    return std::move(column)
        .onChange(std::hash<std::string>{}(detail.title),
                  [diagnostics] {
                      if (diagnostics.sink)
                          diagnostics.sink("meetings.detail title prop changed");
                  })
        .tag("meetingPlaneHead");
}

}  // namespace TembraDesignSystem
