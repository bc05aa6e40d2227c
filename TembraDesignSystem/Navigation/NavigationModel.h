#pragma once

// The main window shell's central state: the selected destination, the active and enabled modes,
// what the rail lists, and the slots through which the rest of the application asks the shell to
// open something (pending slots, consumed by the screen that opens it) or to lay a surface over
// the window (presented slots, cleared by the surface when it closes).
//
// Main actor only. Comparable fields drop equal writes without notifying (`set`); `calendars`,
// `identity` and the object slots have no value equality and notify on every write (`assign`); an
// in-place change notifies once (`modify`). Every
// write of the selection runs its side effects (see `setSelection`).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UI/Observable.h"
#include "TembraCore/Calendar/CalendarSourceProvider.h"
#include "TembraCore/People/PersonRouting.h"
#include "TembraDesignSystem/Calendar/CalendarEventTarget.h"
#include "TembraDesignSystem/Chrome/ShellMetrics.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmRequest.h"
#include "TembraDesignSystem/Meetings/MeetingSummaryRequest.h"
#include "TembraDesignSystem/Navigation/Destination.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"
#include "TembraDesignSystem/Settings/TimeZoneChangeOffer.h"
#include "TembraDesignSystem/Student/CourseDetailTarget.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

// Shared with the surfaces that show them; their own screens define them.
class ActionReviewModel;
class TranscriptImportModel;

class NavigationModel {
  public:
    // A calendar source the rail lists; no value equality, so `calendars` notifies every write.
    struct CalendarSource {
        std::string id;  // the source's subject id
        std::string mono;
        std::string name;
        Palette::EventHue hue = Palette::EventHue::graphite;
        bool isVisible = true;
        TembraCore::CalendarSourceProvider provider = TembraCore::CalendarSourceProvider::google;
        bool needsReconsent = false;
    };

    struct LoginMethod {
        std::string id;  // provider, "|", provider subject
        IconName glyph = IconName::user;
        std::string name;  // already localised
        std::string maskedEmail;
        bool isCurrentSignIn = false;
        bool isGoogle = false;
        bool isLocal = false;
        friend bool operator==(const LoginMethod&, const LoginMethod&) = default;
    };

    struct LoginConnectNotice {
        enum class Kind { conflict, connecting, connected };
        Kind kind = Kind::connecting;
        std::optional<std::string> switchToAccountId;  // `conflict` only
        static LoginConnectNotice conflict(std::optional<std::string> accountId) {
            return {Kind::conflict, std::move(accountId)};
        }
        static LoginConnectNotice connecting() { return {Kind::connecting, std::nullopt}; }
        static LoginConnectNotice connected() { return {Kind::connected, std::nullopt}; }
        friend bool operator==(const LoginConnectNotice&, const LoginConnectNotice&) = default;
    };

    struct LoginMethodsState {
        std::vector<LoginMethod> methods;
        bool canConnectGoogle = false;
        std::optional<std::string> googleSwitchTarget;
        bool googleSwitchAmbiguous = false;
        friend bool operator==(const LoginMethodsState&, const LoginMethodsState&) = default;
    };

    struct DeviceAccount {
        std::string id;
        std::string displayName;
        std::string maskedEmail;
        std::vector<IconName> methodGlyphs;
        bool isActive = false;
        std::int64_t tintIndex = 0;  // slot of the avatar tint palette
        friend bool operator==(const DeviceAccount&, const DeviceAccount&) = default;
    };

    // No value equality: `identity` notifies every write.
    struct Identity {
        std::string initials;
        std::string name;
        std::string email;
        std::int64_t tintIndex = 0;
        static const Identity& placeholder();
    };

    // The accounts known on this device; observed on its own, the model only forwards to it.
    class AccountDirectory {
      public:
        UI::Published<std::vector<DeviceAccount>> deviceAccounts;
        UI::Published<std::optional<std::string>> googleSwitchTargetAccountId;
        UI::Published<bool> googleSwitchIsAmbiguous{false};
    };

    // The constructor's parameters; the root view passes none.
    struct Initial {
        Destination selection = Destination::home;
        std::vector<CalendarSource> calendars;
        std::vector<LoginMethod> loginMethods;
        bool canConnectGoogleLogin = false;
        std::optional<LoginConnectNotice> loginConnectNotice;
        Identity identity = Identity::placeholder();
        std::map<Destination, std::int64_t> badges;
        std::optional<TembraCore::PersonTarget> presentedPerson;
        std::optional<std::string> routedTranscriptId;
        std::optional<std::string> pendingMeetingId;
        std::optional<PendingTarget> pendingTarget;
        bool presentedAccount = false;
        bool presentedSettings = false;
        std::optional<SettingsTarget> settingsTarget;
        bool presentedAccountMenu = false;
        bool presentedCalendarProviderChoice = false;
        bool presentedModeMenu = false;
    };

    NavigationModel();
    explicit NavigationModel(Initial initial);
    NavigationModel(const NavigationModel&) = delete;
    NavigationModel& operator=(const NavigationModel&) = delete;

    // A model filled with fixture rail data, for previews.
    static std::unique_ptr<NavigationModel> preview();

    // The letters of a calendar badge or an account avatar.
    static std::string monogram(const std::string& text);

    // The selection. Every write, equal or not, then clears the calendar highlight away from the
    // calendar, the presented event when the selection changed, and the pending course away from
    // the courses.
    Destination selection() const { return selection_.get(); }
    Destination peekSelection() const { return selection_.peek(); }
    void setSelection(Destination destination);
    const UI::Published<Destination>& selectionField() const { return selection_; }

    UI::Published<AppMode> activeMode{AppMode::meetings};
    std::function<void(AppMode)> onModeChanged = [](AppMode) {};
    UI::Published<std::vector<AppMode>> enabledModes{
        std::vector<AppMode>{AppMode::meetings, AppMode::student, AppMode::notes}};
    // Called by whoever edits the enabled modes, never by the model.
    std::function<void(const std::vector<AppMode>&)> onEnabledModesChanged =
        [](const std::vector<AppMode>&) {};
    UI::Published<std::vector<CalendarSource>> calendars;
    UI::Published<std::vector<LoginMethod>> loginMethods;
    UI::Published<bool> canConnectGoogleLogin{false};
    UI::Published<std::optional<LoginConnectNotice>> loginConnectNotice;
    UI::Published<bool> calendarConnectFailed{false};
    UI::Published<std::int64_t> contentReloadToken{0};  // raised by one per reload
    UI::Published<Identity> identity{Identity::placeholder()};
    UI::Published<std::map<Destination, std::int64_t>> badges;
    UI::Published<std::optional<TembraCore::PersonTarget>> presentedPerson;
    UI::Published<std::optional<TembraCore::PersonTarget>> pendingPersonTarget;
    UI::Published<std::optional<CourseDetailTarget>> presentedCourseDetail;
    UI::Published<std::optional<std::string>> pendingCourseId;
    UI::Published<std::optional<std::string>> routedTranscriptId;
    UI::Published<std::optional<std::string>> pendingMeetingId;
    UI::Published<std::optional<std::string>> pendingMeetingSearch;
    UI::Published<std::optional<MeetingSummaryRequest>> pendingSummaryRequest;
    // Compared by event id alone: a new seed for the same event is stored silently.
    UI::Published<std::optional<CalendarEventTarget>> presentedCalendarEvent;
    UI::Published<std::optional<std::string>> highlightedCalendarSourceSub;
    UI::Published<std::optional<std::string>> pendingRecordCourseId;
    UI::Published<std::optional<std::string>> pendingNoteId;
    UI::Published<std::optional<std::string>> pendingNotebookId;
    UI::Published<std::optional<PendingTarget>> pendingTarget;
    UI::Published<bool> presentedAccount{false};
    UI::Published<bool> presentedSettings{false};
    UI::Published<std::optional<SettingsTarget>> settingsTarget;
    UI::Published<bool> presentedAccountMenu{false};
    UI::Published<bool> presentedCalendarProviderChoice{false};
    UI::Published<bool> presentedModeMenu{false};
    const std::shared_ptr<AccountDirectory> accountDirectory = std::make_shared<AccountDirectory>();
    UI::Published<bool> presentedAccountSwitcher{false};
    UI::Published<bool> presentedAddAccount{false};
    UI::Published<bool> presentedVerifyEmail{false};
    UI::Published<std::optional<TimeZoneChangeOffer>> presentedTimeZoneOffer;
    // The object slots are shared with the surfaces that show them; written with `assign`.
    UI::Published<std::shared_ptr<ActionReviewModel>> presentedActionReview;
    UI::Published<std::optional<StopConfirmRequest>> presentedStopConfirm;
    UI::Published<std::shared_ptr<TranscriptImportModel>> presentedTranscriptImport;
    UI::Published<std::shared_ptr<ActionReviewModel>> deferredActionReview;

    // Forwarded to the account directory: its observers are told, not the model's.
    const std::vector<DeviceAccount>& deviceAccounts() const;
    void setDeviceAccounts(std::vector<DeviceAccount> accounts);
    const std::optional<std::string>& googleSwitchTargetAccountId() const;
    void setGoogleSwitchTargetAccountId(std::optional<std::string> accountId);
    bool googleSwitchIsAmbiguous() const;
    void setGoogleSwitchIsAmbiguous(bool ambiguous);
    // Copies the sign-in picture into its four fields, in field order.
    void applyLoginMethodsState(const LoginMethodsState& state);

    // Does nothing for the active mode or a mode that is not enabled; otherwise activates it,
    // lands on its landing destination unless settings is shown, and reports the switch.
    void switchMode(AppMode mode);
    // Whether a shell-level overlay is up; stops reading at the first one that is.
    bool isPresentingOverlay() const;
    void presentModeMenu() { presentedModeMenu.set(true); }
    void dismissModeMenu() { presentedModeMenu.set(false); }
    void presentAccountSwitcher() { presentedAccountSwitcher.set(true); }
    void dismissAccountSwitcher() { presentedAccountSwitcher.set(false); }
    void presentAddAccount() { presentedAddAccount.set(true); }
    void dismissAddAccount() { presentedAddAccount.set(false); }
    void dismissTranscriptImport() { presentedTranscriptImport.assign(nullptr); }

    // Routing with a hand-off: each writes its slot and the selection in the order that keeps the
    // selection's side effects from erasing the slot.
    void open(Destination destination, std::optional<std::string> id = std::nullopt);
    void openTranscript(std::string id);
    void openMeeting(std::string id);
    void searchMeetings(std::string query);
    void openRecord(std::string courseId);
    void openNote(std::string id);
    void openNotebook(std::string id);
    void openPerson(TembraCore::PersonTarget target);
    void openCourse(std::string id);
    void openCalendarEvent(CalendarEventTarget target);
    // Back from a transcript to the list it belongs to.
    void leaveTranscript();

    void consumeRoutedTranscriptId() { routedTranscriptId.set(std::nullopt); }
    void consumePendingMeetingSearch() { pendingMeetingSearch.set(std::nullopt); }
    void consumePendingSummaryRequest() { pendingSummaryRequest.set(std::nullopt); }
    void consumePendingPersonTarget() { pendingPersonTarget.set(std::nullopt); }
    void consumePendingCourseId() { pendingCourseId.set(std::nullopt); }

    // Presenting without moving the selection.
    void presentPerson(TembraCore::PersonTarget target) { presentedPerson.set(std::move(target)); }
    void dismissPerson() { presentedPerson.set(std::nullopt); }
    void presentCourseDetail(std::string id) {
        presentedCourseDetail.set(CourseDetailTarget{std::move(id)});
    }
    void dismissCourseDetail() { presentedCourseDetail.set(std::nullopt); }
    void presentCalendarEvent(CalendarEventTarget target) {
        presentedCalendarEvent.set(std::move(target));
    }
    void presentCalendarEvent(std::string id) {
        presentedCalendarEvent.set(CalendarEventTarget{std::move(id), std::nullopt});
    }
    void dismissCalendarEvent() { presentedCalendarEvent.set(std::nullopt); }
    void presentAccountMenu() { presentedAccountMenu.set(true); }
    void dismissAccountMenu() { presentedAccountMenu.set(false); }
    void presentCalendarProviderChoice() { presentedCalendarProviderChoice.set(true); }
    void dismissCalendarProviderChoice() { presentedCalendarProviderChoice.set(false); }
    void dismissAccount();

    // Settings: each writes the target, then selects settings.
    void openSettings(std::optional<SettingsSection> section = std::nullopt,
                      std::optional<std::string> row = std::nullopt);
    void openSettingsTarget(SettingsTarget target);
    void openAccountSettings();
    void openKeyboardShortcuts();
    // Lowers the settings surface and forgets the target; the selection stays.
    void closeSettings();

    // Rail calendars: the first source with the id changes, in place; an unknown id changes
    // nothing.
    void toggleCalendarVisibility(const std::string& id);
    void setCalendarHue(const std::string& id, Palette::EventHue hue);
    // Highlights the source and shows the calendar; the same source again on the calendar
    // takes the highlight away.
    void toggleCalendarHighlight(const std::string& sub);
    void clearCalendarHighlight() { highlightedCalendarSourceSub.set(std::nullopt); }

    // None when the destination has no entry (not zero).
    std::optional<std::int64_t> badge(Destination destination) const;
    struct HighlightedCalendar {
        std::string sub;
        std::optional<std::string> name;  // none when no listed source has the id
        friend bool operator==(const HighlightedCalendar&, const HighlightedCalendar&) = default;
    };
    std::optional<HighlightedCalendar> highlightedCalendar() const;
    // The same, as the screens' composition carries it.
    std::optional<CalendarSourceHighlight> calendarSourceHighlight() const;
    struct Breadcrumb {
        LocalizedKey group;
        LocalizedKey leaf;
        friend bool operator==(const Breadcrumb&, const Breadcrumb&) = default;
    };
    Breadcrumb breadcrumb() const;

  private:
    UI::Published<Destination> selection_{Destination::home};
};

}  // namespace TembraDesignSystem
