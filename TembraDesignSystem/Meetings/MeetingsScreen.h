#pragma once

// The screen of the meetings destination: the list column beside the selected meeting. It loads
// the list when it comes on screen, consumes the routes the navigation hands it (open a meeting,
// search for a text, summarise a meeting), floats the list over the meeting in narrow windows and
// closes the floating list on Escape. Everything goes through the list model and the callbacks.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"
#include "TembraCore/Summaries/SummaryOutcome.h"
#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"
#include "TembraDesignSystem/Meetings/MeetingSummaryRequest.h"
#include "TembraDesignSystem/TranscriptImport/TranscriptImportSeam.h"

namespace TembraDesignSystem {

class MeetingListModel;
struct MeetingListView;

struct MeetingsScreen final : UI::CompositeView {
    std::shared_ptr<MeetingListModel> model;
    std::function<Async::Task<TembraCore::SummaryOutcome>(std::string transcriptionId)>
        onGenerateSummary;
    // Empty: consent for one meeting cannot be granted from here. True when granted.
    std::function<Async::Task<bool>(std::string transcriptionId)> onGrantMeetingConsent;
    std::optional<TranscriptImportSeam> importTranscript;
    std::optional<std::string> pendingMeetingId;
    std::function<void()> onConsumePendingMeeting = [] {};
    std::optional<std::string> pendingMeetingSearch;
    std::function<void()> onConsumePendingMeetingSearch = [] {};
    std::optional<MeetingSummaryRequest> pendingSummaryRequest;
    std::function<void()> onConsumePendingSummaryRequest = [] {};

    // Wider than this the list is docked beside the meeting; at it or below it floats.
    static constexpr double listDockThreshold = 852;  // points

    // The list column as the screen wires it.
    MeetingListView meetingList() const;
    // What shows in place of a meeting while none is selected.
    UI::View noSelectionState() const;

    // The routes, in the order the screen handles them when it comes on screen.
    static Async::Task<void> reloadList(std::shared_ptr<MeetingListModel> model);
    static Async::Task<void> consumePendingMeeting(std::shared_ptr<MeetingListModel> model,
                                                   std::optional<std::string> pendingId,
                                                   std::function<void()> consume);
    static void consumePendingSearch(MeetingListModel& model,
                                     const std::optional<std::string>& pendingSearch,
                                     const std::function<void()>& consume);
    Async::Task<void> consumePendingSummaryRequest() const;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
