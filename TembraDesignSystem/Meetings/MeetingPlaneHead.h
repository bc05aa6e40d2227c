#pragma once

// The top of a selected meeting: its date line, the title renamable in place, a one-line row of
// facts (origin, calendar source, series, summary status), and the attendees beside the meeting's
// actions (attach to an event, copy, e-mail, delete). It owns no data: every action is the
// caller's callback.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct MeetingPlaneHead final : UI::CompositeView {
    MeetingDetail detail;
    std::function<void(std::string)> onRenameCommit;  // trimmed, never blank
    std::function<void()> onOpenCalendarEvent;        // empty: the source label is not a button
    std::function<void(const std::string&)> onOpenPerson;  // with a person id
    std::function<void(const AttachableEvent&)> onAttach;
    std::function<Async::Task<std::vector<AttachableEvent>>()> attachableEvents;
    std::function<void()> onCopy;
    std::function<void()> onEmail;  // empty: no e-mail button
    std::function<void()> onDelete;
    // Epoch ms of "now" for the day words; empty: the system clock.
    std::function<std::int64_t()> now;

    // Day, clock-time range and duration joined by " · ", the missing parts left out.
    static std::string eyebrowText(const MeetingDetail& detail, std::int64_t nowMs,
                                   const LocalizedCalendar& calendar);
    // Writes "meetings.detail rename committed", then hands the title on.
    static void commitRename(const TembraDiagnosticsSink& diagnostics,
                             const std::function<void(std::string)>& onRenameCommit,
                             std::string title);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
