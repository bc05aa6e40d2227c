#include "TembraDesignSystem/Navigation/DestinationContent.h"

#include <algorithm>
#include <string>

#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingsScreen.h"
#include "TembraDesignSystem/States/SharedStates.h"

namespace TembraDesignSystem {

namespace destination_content_detail {

bool enables(const ScreenComposition& composition, AppMode mode) {
    const auto& enabled = composition.enabledModes;
    return std::find(enabled.begin(), enabled.end(), mode) != enabled.end();
}

// A screen not in this build yet: the destination's title over a message, filling the area.
// `variant` names the mode branch of home, the daily brief and transcripts.
UI::View placeholder(Destination destination, const char* variant = nullptr) {
    const char* message = variant != nullptr ? DestinationContent::studentPlaceholderMessageKey
                                             : DestinationContent::placeholderMessageKey;
    std::string tag = "placeholder." + std::string(rawValue(destination));
    if (variant != nullptr)
        tag += std::string(".") + variant;
    return UI::View(CenteredSurface(UI::View(EmptyState(
                        icon(destination), title(destination), {message, {}}, false, std::nullopt,
                        TembraButton::Role::primary, std::nullopt, std::nullopt))))
        .tag(tag);
}

// The meetings screen over the account's meetings reader, with the list model kept for as long
// as the destination's view identity lasts.
UI::View meetingsScreen(const ScreenComposition& composition, UI::Context& context) {
    auto held = context.state<std::shared_ptr<MeetingListModel>>("meetingsModel", nullptr);
    std::shared_ptr<MeetingListModel> model = held.get();
    if (!model) {
        model = MeetingListModel::make(composition.meetings, composition.transcript, nullptr);
        held.set(model);
    }
    const MeetingRoutes& routes = composition.meetingRoutes;
    MeetingsScreen screen;
    screen.model = std::move(model);
    screen.onGenerateSummary = composition.summaryActions.generate;
    screen.onCreateActionItems = composition.summaryActions.createActionItems;
    screen.transcript = composition.transcript;
    screen.importTranscript = composition.transcriptImport;
    screen.pendingMeetingId = routes.pendingId;
    screen.onConsumePendingMeeting = routes.onConsumePending;
    screen.pendingMeetingSearch = routes.pendingSearch;
    screen.onConsumePendingMeetingSearch = routes.onConsumePendingSearch;
    screen.pendingSummaryRequest = routes.pendingSummary;
    screen.onConsumePendingSummaryRequest = routes.onConsumePendingSummary;
    return UI::View(std::move(screen));
}

}  // namespace destination_content_detail

SettingsComposition DestinationContent::settingsComposition(const ScreenComposition& composition) {
    using destination_content_detail::enables;
    SettingsComposition settings = composition.settings;
    settings.showsStudentSection = enables(composition, AppMode::student);
    settings.showsNotesSection = enables(composition, AppMode::notes);
    settings.showsMeetingDetectionSection =
        composition.settings.detection != nullptr && enables(composition, AppMode::meetings);
    return settings;
}

std::function<void()> DestinationContent::openSummarySettings(
    const ScreenComposition& composition) {
    return [route = composition.onOpenLiveSettingsRoute] {
        if (route)
            route(SettingsSection::summaries);
    };
}

UI::View DestinationContent::body(UI::Context& context) const {
    using destination_content_detail::placeholder;
    const AppMode mode = composition.activeMode;
    switch (destination) {
        case Destination::home:
            if (mode == AppMode::student)
                return placeholder(Destination::home, "student");
            return placeholder(Destination::home);
        case Destination::dailyBrief:
            if (mode == AppMode::student)
                return placeholder(Destination::dailyBrief, "student");
            return placeholder(Destination::dailyBrief);
        case Destination::calendar:
            return placeholder(Destination::calendar);
        case Destination::live:
            return placeholder(Destination::live);
        case Destination::actionItems:
            return placeholder(Destination::actionItems);
        case Destination::meetings:
            if (composition.meetings)
                return destination_content_detail::meetingsScreen(composition, context);
            return placeholder(Destination::meetings);
        case Destination::transcripts:
            // The student and notes modes read one lecture transcript here.
            if (mode != AppMode::meetings)
                return placeholder(Destination::transcripts, "lecture");
            return placeholder(Destination::transcripts);
        case Destination::people:
            return placeholder(Destination::people);
        case Destination::tags:
            return placeholder(Destination::tags);
        case Destination::wiki:
            return placeholder(Destination::wiki);
        case Destination::insights:
            return placeholder(Destination::insights);
        case Destination::courses:
            return placeholder(Destination::courses);
        case Destination::schedule:
            return placeholder(Destination::schedule);
        case Destination::coursework:
            return placeholder(Destination::coursework);
        case Destination::lectures:
            return placeholder(Destination::lectures);
        case Destination::record:
            return placeholder(Destination::record);
        case Destination::lecturesTrash:
            return placeholder(Destination::lecturesTrash);
        case Destination::notesAll:
            return placeholder(Destination::notesAll);
        case Destination::notebooks:
            return placeholder(Destination::notebooks);
        case Destination::notesSearch:
            return placeholder(Destination::notesSearch);
        case Destination::notesTrash:
            return placeholder(Destination::notesTrash);
        case Destination::settings:
            return placeholder(Destination::settings);
    }
    return placeholder(destination);
}

}  // namespace TembraDesignSystem
