#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "TembraDesignSystem/Navigation/NavigationModel.h"

namespace navigation_model_test {

using namespace TembraDesignSystem;
using D = Destination;
using Model = NavigationModel;

// ---- vocabulary ----

TEST(AppModeReading, StoredValueMatchesRawValuesExactly) {
    EXPECT_EQ(appModeFromStoredValue(std::nullopt), AppMode::meetings);
    EXPECT_EQ(appModeFromStoredValue(std::string()), AppMode::meetings);
    EXPECT_EQ(appModeFromStoredValue(std::string("Notes")), AppMode::meetings);
    EXPECT_EQ(appModeFromStoredValue(std::string("notes")), AppMode::notes);
    EXPECT_EQ(appModeFromStoredValue(std::string("student")), AppMode::student);
}

TEST(AppModeReading, EnabledListIsCanonicalWithoutRepeatsAndNeverEmpty) {
    const std::vector<AppMode> all{AppMode::meetings, AppMode::student, AppMode::notes};
    struct Case {
        std::optional<std::vector<std::string>> stored;
        std::vector<AppMode> expected;
    };
    const Case cases[] = {
        {std::vector<std::string>{"notes", "meetings", "notes"},
         {AppMode::meetings, AppMode::notes}},
        {std::vector<std::string>{"student"}, {AppMode::student}},
        {std::vector<std::string>{"Student", "lectures"}, all},
        {std::vector<std::string>{}, all},
        {std::nullopt, all},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enabledModesFrom(c.stored), c.expected);
}

TEST(DestinationVocabulary, SectionsPerModeFollowCaseOrder) {
    using S = DestinationSection;
    struct Case {
        AppMode mode;
        std::vector<D> workspace;
        std::vector<D> utilities;
    };
    const Case cases[] = {
        {AppMode::meetings,
         {D::home, D::dailyBrief, D::calendar, D::live, D::actionItems, D::meetings, D::transcripts,
          D::people},
         {D::tags, D::insights}},
        {AppMode::student,
         {D::home, D::dailyBrief, D::courses, D::schedule, D::coursework, D::lectures, D::record},
         {D::lecturesTrash}},
        {AppMode::notes, {D::notesAll, D::notebooks, D::notesSearch}, {D::notesTrash}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(destinations(S::workspace, c.mode), c.workspace);
        EXPECT_EQ(destinations(S::utilities, c.mode), c.utilities);
        EXPECT_EQ(destinations(S::system, c.mode), std::vector<D>{D::settings});
    }
    EXPECT_TRUE(modes(D::wiki).empty());
    EXPECT_EQ(destinations(S::utilities).size(), 5U);
}

TEST(DestinationVocabulary, RawValuesKeysAndLandings) {
    for (D d : allDestinations()) {
        EXPECT_EQ(destinationFromRawValue(rawValue(d)), d);
        EXPECT_EQ(titleKey(d), "nav." + std::string(rawValue(d)));
    }
    EXPECT_EQ(allDestinations().front(), D::home);
    EXPECT_EQ(allDestinations().back(), D::settings);
    EXPECT_EQ(destinationFromRawValue("trash"), std::nullopt);
    EXPECT_EQ(titleKey(D::lecturesTrash), "nav.lecturesTrash");
    EXPECT_EQ(titleKey(DestinationSection::utilities).key, "nav.section.utilities");
    EXPECT_EQ(descriptionKey(AppMode::student).key, "mode.student.description");
    EXPECT_EQ(landing(AppMode::meetings), D::home);
    EXPECT_EQ(landing(AppMode::student), D::home);
    EXPECT_EQ(landing(AppMode::notes), D::notesAll);
    EXPECT_EQ(icon(AppMode::student), IconName::book);
    EXPECT_EQ(icon(D::notebooks), IconName::notebook);
}

TEST(CalendarEventTargetValue, EqualityAndHashTakeTheIdAlone) {
    const CalendarEventTarget bare{"evt-1", std::nullopt};
    const CalendarEventTarget seeded{
        "evt-1", CalendarEventTarget::Seed{"Standup", 1000, 2000, false, Palette::EventHue::rust}};
    EXPECT_EQ(bare, seeded);
    EXPECT_NE(bare, (CalendarEventTarget{"evt-2", std::nullopt}));
    std::unordered_set<CalendarEventTarget> set{bare, seeded};
    EXPECT_EQ(set.size(), 1U);

    CalendarEventTarget::Seed zeroStart = *seeded.seed;
    zeroStart.startMs = 0;
    CalendarEventTarget::Seed noStart = *seeded.seed;
    noStart.startMs = std::nullopt;
    EXPECT_NE(zeroStart, noStart);
    CalendarEventTarget::Seed otherHue = *seeded.seed;
    otherHue.hue = Palette::EventHue::teal;
    EXPECT_NE(otherHue, *seeded.seed);
}

// ---- the model ----

TEST(NavigationModelState, NewModelHasTheDefaults) {
    Model model;
    EXPECT_EQ(model.selection(), D::home);
    EXPECT_EQ(model.activeMode.peek(), AppMode::meetings);
    EXPECT_EQ(model.enabledModes.peek(),
              (std::vector<AppMode>{AppMode::meetings, AppMode::student, AppMode::notes}));
    EXPECT_FALSE(model.isPresentingOverlay());
    EXPECT_FALSE(model.pendingTarget.peek());
    EXPECT_TRUE(model.deviceAccounts().empty());
    EXPECT_EQ(model.identity.peek().name, Model::Identity::placeholder().name);

    Model::Initial initial;
    initial.selection = D::settings;
    initial.pendingMeetingId = "m1";
    Model seeded(initial);
    EXPECT_EQ(seeded.selection(), D::settings);
    EXPECT_EQ(seeded.pendingMeetingId.peek(), "m1");
    EXPECT_EQ(seeded.selectionField().changeCount(), 0U);
}

TEST(NavigationModelState, EqualWritesOfComparableFieldsNotifyNobody) {
    Model model;
    model.loginMethods.set(
        {Model::LoginMethod{"google|1", IconName::google, "Google", "a***@x.com"}});
    const auto methodsCount = model.loginMethods.changeCount();
    model.loginMethods.set(
        {Model::LoginMethod{"google|1", IconName::google, "Google", "a***@x.com"}});
    EXPECT_EQ(model.loginMethods.changeCount(), methodsCount);

    model.calendars.assign({});
    model.calendars.assign({});
    EXPECT_EQ(model.calendars.changeCount(), 2U);

    model.presentAccountMenu();
    model.presentAccountMenu();
    EXPECT_EQ(model.presentedAccountMenu.changeCount(), 1U);

    model.contentReloadToken.modify([](std::int64_t& token) { ++token; });
    EXPECT_EQ(model.contentReloadToken.peek(), 1);
    EXPECT_EQ(model.contentReloadToken.changeCount(), 1U);
}

TEST(NavigationModelState, SameEventIdWithNewSeedIsStoredSilently) {
    Model model;
    model.presentCalendarEvent("evt");
    const auto count = model.presentedCalendarEvent.changeCount();
    model.presentCalendarEvent(CalendarEventTarget{
        "evt", CalendarEventTarget::Seed{"Review", 5, 6, true, Palette::EventHue::plum}});
    EXPECT_EQ(model.presentedCalendarEvent.changeCount(), count);
    ASSERT_TRUE(model.presentedCalendarEvent.peek()->seed);
    EXPECT_EQ(model.presentedCalendarEvent.peek()->seed->title, "Review");
}

TEST(NavigationModelState, ForwardedFieldsNotifyTheDirectory) {
    Model model;
    const Model::DeviceAccount account{"a1", "Ada", "a***@x.com", {IconName::google}, true, 2};
    model.setDeviceAccounts({account});
    const auto count = model.accountDirectory->deviceAccounts.changeCount();
    model.setDeviceAccounts({account});
    EXPECT_EQ(model.accountDirectory->deviceAccounts.changeCount(), count);
    Model::DeviceAccount inactive = account;
    inactive.isActive = false;
    model.setDeviceAccounts({inactive});
    EXPECT_EQ(model.accountDirectory->deviceAccounts.changeCount(), count + 1);

    model.applyLoginMethodsState({{}, true, std::string("acct-9"), false});
    EXPECT_TRUE(model.canConnectGoogleLogin.peek());
    EXPECT_EQ(model.googleSwitchTargetAccountId(), "acct-9");
}

TEST(NavigationModelState, LoginValuesCompareEveryField) {
    using Notice = Model::LoginConnectNotice;
    EXPECT_EQ(Notice::conflict(std::nullopt), Notice::conflict(std::nullopt));
    EXPECT_NE(Notice::conflict(std::string("a")), Notice::conflict(std::nullopt));
    EXPECT_NE(Notice::conflict(std::string("a")), Notice::conflict(std::string("b")));
    const Model::LoginMethod one{"google|1", IconName::google, "Google", "a***@x.com"};
    Model::LoginMethod other = one;
    other.maskedEmail = "b***@x.com";
    EXPECT_NE(one, other);
}

TEST(NavigationModelSelection, SideEffectsOfEveryWrite) {
    Model model;
    model.pendingCourseId.set("c1");
    model.highlightedCalendarSourceSub.set("src");
    model.presentCalendarEvent("evt");
    const auto selectionCount = model.selectionField().changeCount();
    model.setSelection(D::home);
    EXPECT_EQ(model.selectionField().changeCount(), selectionCount);
    EXPECT_FALSE(model.pendingCourseId.peek());
    EXPECT_FALSE(model.highlightedCalendarSourceSub.peek());
    EXPECT_TRUE(model.presentedCalendarEvent.peek()) << "an unchanged selection keeps the event";

    model.setSelection(D::calendar);
    EXPECT_FALSE(model.presentedCalendarEvent.peek());

    model.setSelection(D::courses);
    model.pendingCourseId.set("c2");
    model.setSelection(D::courses);
    EXPECT_EQ(model.pendingCourseId.peek(), "c2");
}

TEST(NavigationModelSelection, PresentedEventMustFollowTheSelection) {
    Model before;
    before.presentCalendarEvent("evt");
    before.setSelection(D::calendar);
    EXPECT_FALSE(before.presentedCalendarEvent.peek());

    Model after;
    after.setSelection(D::calendar);
    after.presentCalendarEvent("evt");
    EXPECT_TRUE(after.presentedCalendarEvent.peek());
}

TEST(NavigationModelModes, SwitchToInactiveOrDisabledOrSameModeChangesNothing) {
    Model model;
    int calls = 0;
    model.onModeChanged = [&](AppMode) { ++calls; };
    model.enabledModes.set({AppMode::meetings, AppMode::notes});
    model.setSelection(D::calendar);
    model.switchMode(AppMode::meetings);
    model.switchMode(AppMode::student);
    EXPECT_EQ(model.activeMode.peek(), AppMode::meetings);
    EXPECT_EQ(model.selection(), D::calendar);
    EXPECT_EQ(model.activeMode.changeCount(), 0U);
    EXPECT_EQ(calls, 0);
}

TEST(NavigationModelModes, SettingsStaysSelectedAcrossASwitch) {
    Model model;
    std::vector<AppMode> reported;
    model.onModeChanged = [&](AppMode mode) { reported.push_back(mode); };
    model.setSelection(D::settings);
    model.switchMode(AppMode::notes);
    EXPECT_EQ(model.activeMode.peek(), AppMode::notes);
    EXPECT_EQ(model.selection(), D::settings);
    EXPECT_EQ(reported, std::vector<AppMode>{AppMode::notes});

    model.setSelection(D::home);
    model.switchMode(AppMode::meetings);
    EXPECT_EQ(model.selection(), D::home);
    model.switchMode(AppMode::notes);
    EXPECT_EQ(model.selection(), D::notesAll);
}

TEST(NavigationModelModes, StudentFromTheCalendarLandsHomeAndClearsCalendarState) {
    Model model;
    model.setSelection(D::calendar);
    model.highlightedCalendarSourceSub.set("src");
    model.presentCalendarEvent("evt");
    model.switchMode(AppMode::student);
    EXPECT_EQ(model.selection(), D::home);
    EXPECT_FALSE(model.highlightedCalendarSourceSub.peek());
    EXPECT_FALSE(model.presentedCalendarEvent.peek());
}

TEST(NavigationModelModes, EnabledModesWriteNeverCallsItsCallback) {
    Model model;
    int calls = 0;
    model.onEnabledModesChanged = [&](const std::vector<AppMode>&) { ++calls; };
    model.enabledModes.set({AppMode::notes});
    EXPECT_EQ(calls, 0);
}

TEST(NavigationModelOverlay, MembersAndNonMembers) {
    {
        Model model;
        model.presentedStopConfirm.set(StopConfirmRequest{"s1"});
        EXPECT_TRUE(model.isPresentingOverlay());
    }
    {
        Model model;
        model.presentPerson(TembraCore::PersonTarget::id("p1"));
        model.presentCalendarEvent("evt");
        model.presentCourseDetail("c1");
        model.pendingMeetingId.set("m1");
        EXPECT_FALSE(model.isPresentingOverlay());
    }
    {
        Model model;
        model.presentedTimeZoneOffer.set(TimeZoneChangeOffer{"Europe/Paris", "Asia/Tokyo"});
        EXPECT_TRUE(model.isPresentingOverlay());
    }
}

TEST(NavigationModelOverlay, DismissingTheImportNotifiesEvenWhenNoneIsUp) {
    Model model;
    model.dismissTranscriptImport();
    EXPECT_EQ(model.presentedTranscriptImport.changeCount(), 1U);
}

TEST(NavigationMonogram, Rule) {
    const std::pair<std::string, std::string> cases[] = {
        {"ada lovelace", "AL"},
        {"ada.lovelace@example.com", "AL"},
        {"@ada.byron@x", "AB"},
        {"grace brewster murray hopper", "GB"},
        {"ada", "A"},
        {"", "?"},
        {"@@", "@"},
        {"...", "."},
        {"élodie durand", "ÉD"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Model::monogram(text), expected) << text;
}

}  // namespace navigation_model_test
