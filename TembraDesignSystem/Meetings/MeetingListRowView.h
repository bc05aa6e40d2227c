#pragma once

// One row of the meetings list and the transcripts list: the calendar hue as a short stripe, the
// title with the search query marked, the meta line whose status word is coloured by status, and
// during a search the transcript snippet that matched. Also the wording shared by rows and other
// meeting screens: attendee and action-item counts and the meta line.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingListValues.h"
#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"

namespace TembraDesignSystem {

// No text below 1; "1 attendee", "3 attendees".
std::optional<std::string> meetingAttendeeCountText(std::int64_t count);
// No text below 1; "1 action item", "4 action items".
std::optional<std::string> meetingActionItemCountText(std::int64_t count);
// Time, attendees and status joined by " · "; the status label always comes last.
std::string meetingMetaLine(const std::optional<std::string>& timeText, std::int64_t attendeeCount,
                            MeetingListStatus status);

struct MeetingListRowView final : UI::CompositeView {
    MeetingListRowView(MeetingListItem item, std::string metaLine, std::string query,
                       std::optional<SearchMark> mark, std::optional<std::string> contentHit,
                       bool selected, std::function<void()> onRequestDelete,
                       std::function<void()> onSelect)
        : item(std::move(item)),
          metaLine(std::move(metaLine)),
          query(std::move(query)),
          mark(std::move(mark)),
          contentHit(std::move(contentHit)),
          selected(selected),
          onRequestDelete(std::move(onRequestDelete)),
          onSelect(std::move(onSelect)) {}

    MeetingListItem item;
    std::string metaLine;
    std::string query;                      // may be empty
    std::optional<SearchMark> mark;         // none: the palette's search mark colours
    std::optional<std::string> contentHit;  // the transcript snippet a search matched
    bool selected;
    // Bound by a list that offers deleting; the row itself shows no control for it.
    std::function<void()> onRequestDelete;
    std::function<void()> onSelect;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
