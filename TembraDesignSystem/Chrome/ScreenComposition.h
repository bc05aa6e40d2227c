#pragma once

// Everything the application hands the screens of one signed-in account: the readers and writers
// of every area, the shared live-recording models and the callbacks through which a screen asks
// the application to navigate, record, write to a calendar or manage the account. A plain value:
// a copy shares the readers, models and callbacks of the record it came from.
//
// Built on the main thread by default construction and then field by field as the application
// wires each area. A field the application never sets keeps a do-nothing callback, an absent value
// or a null reader (a later screen's preview reader takes the null reader's place once it exists).
// Callbacks run on the main thread, except the six marked "any thread".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/CalendarSourceProvider.h"
#include "TembraCore/MeetingFlow/MeetingFlowRecords.h"
#include "TembraCore/MeetingFlow/PreflightAssembler.h"
#include "TembraCore/People/PersonRouting.h"
#include "TembraCore/Sync/AttachmentByteStatusStore.h"
#include "TembraDesignSystem/Account/AccountPorts.h"
#include "TembraDesignSystem/ActionItems/ActionItemReading.h"
#include "TembraDesignSystem/Brief/BriefReading.h"
#include "TembraDesignSystem/Calendar/CalendarEventTarget.h"
#include "TembraDesignSystem/Calendar/CalendarPorts.h"
#include "TembraDesignSystem/Chrome/ShellMetrics.h"
#include "TembraDesignSystem/Chrome/SummaryActions.h"
#include "TembraDesignSystem/Consent/ConsentReading.h"
#include "TembraDesignSystem/Home/HomePorts.h"
#include "TembraDesignSystem/Insights/InsightsReading.h"
#include "TembraDesignSystem/LiveDesk/LiveDeskComposition.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssigning.h"
#include "TembraDesignSystem/Meetings/MeetingPorts.h"
#include "TembraDesignSystem/Meetings/MeetingSummaryRequest.h"
#include "TembraDesignSystem/Navigation/Destination.h"
#include "TembraDesignSystem/Notes/NotesPorts.h"
#include "TembraDesignSystem/People/PeoplePorts.h"
#include "TembraDesignSystem/RecordingTrash/RecordingTrashSeams.h"
#include "TembraDesignSystem/Settings/SettingsComposition.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"
#include "TembraDesignSystem/Student/StudentCaptureBinding.h"
#include "TembraDesignSystem/Student/StudentPorts.h"
#include "TembraDesignSystem/Tags/TagReading.h"
#include "TembraDesignSystem/Theme/Palette.h"
#include "TembraDesignSystem/Transcript/TranscriptTypes.h"
#include "TembraDesignSystem/TranscriptImport/TranscriptImportSeam.h"
#include "TembraDesignSystem/Wiki/WikiReading.h"

namespace TembraCore {
class NoteAttachmentWriter;
struct MeetingSession;
}  // namespace TembraCore

namespace TembraDesignSystem {

class AudioSpineModel;
class LiveFeedModel;
class LiveInterimModel;

namespace screen_composition_detail {
Async::Task<bool> answer(bool value);
}  // namespace screen_composition_detail

struct ScreenComposition {
    using Action = std::function<void()>;
    using TextAction = std::function<void(const std::string&)>;
    using AsyncAnswer = std::function<Async::Task<bool>(std::string)>;

    // Data readers of the screens.
    std::shared_ptr<CalendarReading> calendar;               // 1
    std::shared_ptr<MetBeforeMarking> metBeforeMarking;      // 2, null: no marking
    std::shared_ptr<MeetingReading> meetings;                // 3
    std::shared_ptr<ActionItemReading> actionItems;          // 4
    std::shared_ptr<TranscriptReadingAssigning> transcript;  // 5
    std::shared_ptr<DashboardReading> dashboard;             // 6
    std::shared_ptr<InsightsReading> insights;               // 7
    std::shared_ptr<BriefReading> brief;                     // 8
    std::shared_ptr<WikiReading> wiki;                       // 9
    std::shared_ptr<TagReading> tags;                        // 10
    std::shared_ptr<ConsentReading> consent;                 // 11
    std::shared_ptr<CourseReadingWriting> courses;           // 12
    std::shared_ptr<CalendarReading> studentCalendar;        // 13
    std::shared_ptr<CourseworkReadingWriting> coursework;    // 14

    // Student mode and modes.
    // 15: the student schedule's surface for a term id; empty: the schedule builds its own.
    std::function<std::shared_ptr<CalendarSurfaceModel>(std::optional<std::string> termId)>
        makeStudentScheduleSurface;
    StudentCaptureFactory makeStudentCapture;                   // 16, empty: absent
    AppMode activeMode = AppMode::meetings;                     // 17
    std::vector<AppMode> enabledModes;                          // 18
    std::shared_ptr<StudentDashboardReading> studentDashboard;  // 19
    std::shared_ptr<BriefReading> studentBrief;                 // 20
    // 21: records a class session, given its course id and class session id.
    std::function<void(const std::string&, const std::string&)> onRecordStudentSession =
        [](const std::string&, const std::string&) {};
    Action onOpenStudentCourses = [] {};  // 22

    // Notes.
    std::shared_ptr<NotesOrganizingReading> notes;  // 23
    std::shared_ptr<NotesWriting> notesWriter;      // 24
    // 25, any thread: the target of a note link.
    std::function<std::optional<NoteLinkTarget>(const std::string&)> resolveNoteLink =
        [](const std::string&) { return std::optional<NoteLinkTarget>(); };
    TextAction openExternalURL = [](const std::string&) {};                  // 26, any thread
    std::shared_ptr<TembraCore::NoteAttachmentWriter> noteAttachmentWriter;  // 27
    // 28, any thread: whether an attachment's bytes are here, syncing or unavailable.
    std::function<std::optional<TembraCore::AttachmentByteState>(const std::string&)>
        resolveAttachmentState =
            [](const std::string&) { return std::optional<TembraCore::AttachmentByteState>(); };
    std::shared_ptr<NoteImageImporting> importNoteImage;  // 29
    std::shared_ptr<NotesSearching> notesSearch;          // 30
    std::shared_ptr<NotesTrashing> notesTrash;            // 31

    // People, settings and routes.
    std::shared_ptr<PersonReadingMerging> person;                   // 32
    std::shared_ptr<PeopleReading> people;                          // 33
    PeopleRoutes peopleRoutes;                                      // 34
    SettingsComposition settings;                                   // 35
    TranscriptRoutes transcriptRoutes{std::nullopt, [] {}, [] {}};  // 36
    NotesRoutes notesRoutes;                                        // 37
    MeetingRoutes meetingRoutes;                                    // 38

    // Lectures and courses.
    LectureNotesSurface lectureNotes;                       // 39
    std::shared_ptr<LectureLibraryReading> lectureLibrary;  // 40
    RecordingTrashSeams recordingTrash;                     // 41
    std::optional<std::string> pendingRecordCourseId;       // 42
    std::optional<std::string> pendingCourseId;             // 43
    Action onConsumeCoursePage = [] {};                     // 44
    Action onConsumeRecordPreselect = [] {};                // 45

    // Calendar sources (rail and calendar screen).
    std::function<void(TembraCore::CalendarSourceProvider)> onAddCalendarAccount =
        [](TembraCore::CalendarSourceProvider) {};   // 46
    bool calendarConnectShowsGoogle = false;         // 47
    Action onPresentCalendarProviderChoice = [] {};  // 48
    std::function<void(const std::string& calendarId, bool visible)> onToggleCalendarVisibility =
        [](const std::string&, bool) {};  // 49
    std::function<void(const std::string& calendarId, Palette::EventHue)> onSetCalendarHue =
        [](const std::string&, Palette::EventHue) {};          // 50
    std::optional<CalendarSourceHighlight> calendarHighlight;  // 51
    Action onClearCalendarHighlight = [] {};                   // 52

    // Cross-screen navigation and summaries.
    TextAction onViewTranscript = [](const std::string&) {};              // 53, a transcription id
    TextAction onOpenPerson = [](const std::string&) {};                  // 54, a person id
    SummaryActions summaryActions;                                        // 55
    std::optional<TranscriptImportSeam> transcriptImport;                 // 56
    Action onOpenCalendar = [] {};                                        // 57
    std::function<void(const CalendarEventTarget&)> onOpenCalendarEvent;  // 58, empty: absent
    Action onOpenActionItemsSurface;                                      // 59, empty: absent
    Action onOpenLiveSurface;                                             // 60, empty: absent
    TextAction onOpenMeeting;                                   // 61, a meeting id; empty: absent
    std::shared_ptr<EventRecordingReading> eventRecordings;     // 62
    TextAction onOpenCourseDetail = [](const std::string&) {};  // 63, a course id
    Action onManageRules = [] {};                               // 64
    HomeRoutes homeRoutes;                                      // 65
    StudentSectionRoutes studentRoutes;                         // 66

    // Account.
    Action onShowAccount = [] {};                                 // 67
    Action onShowSettings = [] {};                                // 68
    Action onSignOut = [] {};                                     // 69
    TextAction onDisconnectCalendar = [](const std::string&) {};  // 70, a source id
    Action onConnectGoogle = [] {};                               // 71
    Action onShowSwitcher = [] {};                                // 72
    // 73: true when it switched to the account.
    AsyncAnswer onSwitchAccount = [](std::string) {
        return screen_composition_detail::answer(false);
    };
    Action onAddAccount = [] {};  // 74
    // 75: true when the account was deleted.
    AsyncAnswer onDeleteAccount = [](std::string) {
        return screen_composition_detail::answer(false);
    };
    // 76: true to go on with the deletion.
    std::function<Async::Task<bool>()> onPrepareDeleteAccount = [] {
        return screen_composition_detail::answer(true);
    };
    // 77, given the current and the new password; empty: absent.
    std::function<Async::Task<ChangePasswordOutcome>(std::string, std::string)> onChangePassword;
    std::shared_ptr<AccountSecurityActions> accountSecurity;  // 78
    Action onVerifyEmail;                                     // 79, empty: absent

    // Calendar events and recording from events.
    // 80, any thread.
    std::function<Async::Task<TembraCore::EventOverviewRendering>(
        const TembraCore::FederatedEvent&)>
        resolveOverview;
    Action onRecordMeeting = [] {};  // 81
    LiveDeskComposition liveDesk;    // 82
    std::function<void(const TembraCore::FederatedEvent&)> onRecordCalendarEvent =
        [](const TembraCore::FederatedEvent&) {};  // 83
    Action onStartRecording;                       // 84, empty: absent
    // 85: true when a recording reminder was armed; empty: absent.
    std::function<Async::Task<bool>(const TembraCore::FederatedEvent&)> onArmRecordingReminder;
    AsyncAnswer isActionItemExtractionSuppressed;  // 86, any thread; empty: absent
    // 87, any thread, given a transcription id and the new flag: true on success; empty: absent.
    std::function<Async::Task<bool>(std::string, bool)> setActionItemExtractionSuppressed;
    std::vector<EventComposerSource> calendarSources;  // 88
    std::function<bool(const std::string& sourceId)> canWriteCalendar = [](const std::string&) {
        return false;
    };  // 89
    // 90 to 94: event writes with the calendar source id; true on success.
    std::function<Async::Task<bool>(const TembraCore::CalendarEventDraft&, std::string)>
        onCreateEvent = [](const TembraCore::CalendarEventDraft&, std::string) {
            return screen_composition_detail::answer(false);
        };
    std::function<Async::Task<bool>(const TembraCore::CalendarEventEdit&, std::string)>
        onUpdateEvent = [](const TembraCore::CalendarEventEdit&, std::string) {
            return screen_composition_detail::answer(false);
        };
    std::function<Async::Task<bool>(const TembraCore::CalendarReminderEdit&, std::string)>
        onUpdateEventReminders = [](const TembraCore::CalendarReminderEdit&, std::string) {
            return screen_composition_detail::answer(false);
        };
    std::function<Async::Task<bool>(const TembraCore::CalendarEventEdit&, std::string)>
        onRescheduleEvent = [](const TembraCore::CalendarEventEdit&, std::string) {
            return screen_composition_detail::answer(false);
        };
    std::function<Async::Task<bool>(std::string eventId, std::string sourceId)> onDeleteEvent =
        [](std::string, std::string) { return screen_composition_detail::answer(false); };
    Action onRefreshCalendars = [] {};                                       // 95
    std::function<Async::Task<void>(DateInterval)> requestCalendarBackfill;  // 96, empty: absent

    // Live meeting: the running pipeline's objects; absent, there is none to show.
    std::shared_ptr<TembraCore::MeetingFlowCoordinator> meetingCoordinator;                  // 97
    std::shared_ptr<AudioSpineModel> meetingSpineModel;                                      // 98
    std::shared_ptr<LiveFeedModel> meetingFeedModel;                                         // 99
    std::shared_ptr<LiveInterimModel> meetingInterimModel;                                   // 100
    TembraCore::PreflightPlatform meetingPlatform = TembraCore::PreflightPlatform::desktop;  // 101
    // 102: the line under a live meeting's title.
    std::function<std::string(const TembraCore::MeetingSession&)> meetingSubmetaProvider =
        [](const TembraCore::MeetingSession&) { return std::string(); };
    std::function<void(TembraCore::BlockingFailure::SettingsPane)> onOpenMeetingSettings =
        [](TembraCore::BlockingFailure::SettingsPane) {};              // 103
    std::function<void(SettingsSection)> onOpenLiveSettingsRoute;      // 104, empty: absent
    Action onDownloadModel = [] {};                                    // 105
    std::function<Async::Task<void>(bool granted)> onConsentResolved;  // 106, empty: absent
    Action onPopOutRecorder = [] {};                                   // 107
    Action onDismissEchoHint;                                          // 108, empty: absent

    // A copy with the navigation model's pending targets written in. Every target is written,
    // an absent one clearing the field; the modes only when given. This composition is unchanged.
    ScreenComposition applyingNavigation(
        std::optional<std::string> routedTranscriptId, std::optional<std::string> pendingMeetingId,
        std::optional<AppMode> activeMode, std::optional<std::vector<AppMode>> enabledModes,
        std::optional<std::string> pendingRecordCourseId, std::optional<std::string> pendingNoteId,
        std::optional<std::string> pendingNotebookId,
        std::optional<CalendarSourceHighlight> calendarHighlight,
        std::optional<SettingsTarget> settingsTarget,
        std::optional<std::string> pendingMeetingSearch,
        std::optional<MeetingSummaryRequest> pendingSummary,
        std::optional<TembraCore::PersonTarget> pendingPersonTarget,
        std::optional<std::string> pendingCourseId) const;

    // The known people among the addresses (address -> person id), through `person`. Empty when
    // there is no person reader or the lookup fails; never throws.
    Async::Task<std::map<std::string, std::string>> peopleForAttendees(
        std::vector<std::string> emails) const;
};

}  // namespace TembraDesignSystem
