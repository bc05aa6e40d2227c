#pragma once

// The screen of the meetings destination: the list column beside the selected meeting. It loads
// the list when it comes on screen, consumes the routes the navigation hands it (open a meeting,
// search for a text, summarise a meeting) then and whenever they change, floats the list over the
// meeting in narrow windows, follows the change signals of the rest of the system, shows failed
// edits as notices, and closes its transient surfaces on Escape in a fixed order. Everything goes
// through the list model and the callbacks; its own state lives in `MeetingsScreenState`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"
#include "TembraCore/Summaries/SummaryOutcome.h"
#include "TembraDesignSystem/Calendar/CalendarEventTarget.h"
#include "TembraDesignSystem/Chrome/SummaryActions.h"
#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"
#include "TembraDesignSystem/Meetings/MeetingSummaryRequest.h"
#include "TembraDesignSystem/TranscriptImport/TranscriptImportSeam.h"

namespace TembraDesignSystem {

class MeetingListModel;
class MeetingsScreenState;
struct MeetingDetail;
class TranscriptReading;
struct MeetingListView;

struct MeetingsScreen final : UI::CompositeView {
    std::shared_ptr<MeetingListModel> model;
    std::function<Async::Task<TembraCore::SummaryOutcome>(std::string transcriptionId)>
        onGenerateSummary;
    // Empty: no regenerate control. None: the rewrite gave no outcome to show.
    std::function<Async::Task<std::optional<TembraCore::SummaryOutcome>>(
        std::string transcriptionId)>
        onRegenerateSummary;
    // Empty: nothing extracts items here. The number created, none on failure.
    std::function<Async::Task<std::optional<std::int64_t>>(std::string meetingId)>
        onCreateActionItems;
    // Empty: consent for one meeting cannot be granted from here. True when granted.
    std::function<Async::Task<bool>(std::string transcriptionId)> onGrantMeetingConsent;
    // None: the screen keeps no transcript of the selected meeting.
    std::shared_ptr<TranscriptReading> transcript;
    std::optional<TranscriptImportSeam> importTranscript;
    std::optional<std::string> pendingMeetingId;
    std::function<void()> onConsumePendingMeeting = [] {};
    std::optional<std::string> pendingMeetingSearch;
    std::function<void()> onConsumePendingMeetingSearch = [] {};
    std::optional<MeetingSummaryRequest> pendingSummaryRequest;
    std::function<void()> onConsumePendingSummaryRequest = [] {};
    std::function<void(const std::string& personId)> onOpenPerson;
    // Empty: the meeting's calendar event is not offered.
    std::function<void(const CalendarEventTarget&)> onOpenEvent;
    std::function<void()> onOpenSummarySettings;
    // None: the update-required card offers only dismiss.
    std::optional<SummaryUpdateRoute> onUpdateApp;

    // Wider than this the list is docked beside the meeting; at it or below it floats.
    static constexpr double listDockThreshold = 852;  // points

    // The list column as the screen wires it; a row's delete asks `state` for confirmation.
    MeetingListView meetingList(const std::shared_ptr<MeetingsScreenState>& state) const;
    // What shows in place of a meeting while none is selected.
    UI::View noSelectionState() const;
    // The loaded meeting: its head over its summary, wired to the model and `state`.
    UI::View plane(UI::Context& context, const std::shared_ptr<MeetingsScreenState>& state,
                   const MeetingDetail& detail) const;

    // The routes, in the order the screen handles them when it comes on screen.
    static Async::Task<void> reloadList(std::shared_ptr<MeetingListModel> model);
    static Async::Task<void> consumePendingMeeting(std::shared_ptr<MeetingListModel> model,
                                                   std::optional<std::string> pendingId,
                                                   std::function<void()> consume);
    static void consumePendingSearch(MeetingListModel& model,
                                     const std::optional<std::string>& pendingSearch,
                                     const std::function<void()>& consume);
    // Starts the run the request asks for, after telling the router it was handled.
    void consumePendingSummaryRequest(MeetingsScreenState& state) const;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
