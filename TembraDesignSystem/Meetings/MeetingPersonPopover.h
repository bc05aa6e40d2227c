#pragma once

// The card that opens under a linked participant of the meeting info panel: who the participant
// is, a short glance of the person behind them (e-mail address, meetings held together) loaded on
// every opening, and the two ways on (the person's page, the meetings with that person).

#include <functional>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"
#include "TembraDesignSystem/Meetings/MeetingListValues.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct MeetingPersonPopover final : UI::CompositeView {
    // Looks a person up by id; answers none for a person it cannot describe (it never throws).
    using GlanceLookup =
        std::function<Async::Task<std::optional<MeetingPersonGlance>>(std::string personId)>;

    MeetingPersonPopover(MeetingAttendeeChip attendee, GlanceLookup glance,
                         std::function<void(const MeetingFilterPerson&)> onFilterToPerson,
                         std::function<void(const std::string&)> onOpenPerson,
                         std::function<void()> dismiss)
        : attendee(std::move(attendee)),
          glance(std::move(glance)),
          onFilterToPerson(std::move(onFilterToPerson)),
          onOpenPerson(std::move(onOpenPerson)),
          dismiss(std::move(dismiss)) {}

    MeetingAttendeeChip attendee;
    GlanceLookup glance;
    std::function<void(const MeetingFilterPerson&)> onFilterToPerson;  // empty: no filter button
    std::function<void(const std::string&)> onOpenPerson;              // with a person id
    std::function<void()> dismiss;

    static constexpr double width = 304;  // points

    // The together line's key: a single meeting has its own wording, any other count (0 included)
    // is counted.
    static LocalizedKey togetherKey(std::int64_t count);
    // The filter's payload: the attendee with whatever the glance has loaded so far.
    static MeetingFilterPerson filterPerson(const MeetingAttendeeChip& attendee,
                                            const std::optional<MeetingPersonGlance>& facts);
    // Both actions close the popover before they go on.
    static void openPerson(const MeetingAttendeeChip& attendee,
                           const std::function<void()>& dismiss,
                           const std::function<void(const std::string&)>& onOpenPerson);
    static void filterToPerson(const MeetingAttendeeChip& attendee,
                               const std::optional<MeetingPersonGlance>& facts,
                               const std::function<void()>& dismiss,
                               const std::function<void(const MeetingFilterPerson&)>& onFilter);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
