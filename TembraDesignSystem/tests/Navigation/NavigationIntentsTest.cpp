#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/Navigation/NavigationModel.h"

namespace navigation_intents_test {

using namespace TembraDesignSystem;
using D = Destination;
using Model = NavigationModel;

// Records the order in which the model's fields notify.
class WriteLog {
  public:
    explicit WriteLog(Model& model) {
        watch("selection", model.selectionField());
        watch("pendingTarget", model.pendingTarget);
        watch("routedTranscriptId", model.routedTranscriptId);
        watch("pendingMeetingId", model.pendingMeetingId);
        watch("pendingMeetingSearch", model.pendingMeetingSearch);
        watch("pendingRecordCourseId", model.pendingRecordCourseId);
        watch("pendingNoteId", model.pendingNoteId);
        watch("pendingNotebookId", model.pendingNotebookId);
        watch("pendingPersonTarget", model.pendingPersonTarget);
        watch("pendingCourseId", model.pendingCourseId);
        watch("presentedCalendarEvent", model.presentedCalendarEvent);
        watch("highlightedCalendarSourceSub", model.highlightedCalendarSourceSub);
        watch("settingsTarget", model.settingsTarget);
        watch("presentedSettings", model.presentedSettings);
        watch("presentedAccount", model.presentedAccount);
        watch("loginConnectNotice", model.loginConnectNotice);
        watch("calendars", model.calendars);
    }
    std::vector<std::string> writes;

  private:
    template <class Field>
    void watch(const std::string& name, const Field& field) {
        auto target = std::make_shared<UI::InvalidationTarget>(
            UI::InvalidationTarget{[this, name] { writes.push_back(name); }});
        targets_.push_back(target);
        UI::ObservationScope scope(target);
        field.get();
    }
    std::vector<std::shared_ptr<UI::InvalidationTarget>> targets_;
};

using Writes = std::vector<std::string>;

TEST(NavigationIntents, HandOffIntentsWriteInTheirOrder) {
    struct Case {
        const char* name;
        void (*intent)(Model&);
        Writes expected;
        D selection;
    };
    const Case cases[] = {
        {"openTranscript",
         [](Model& m) { m.openTranscript("t1"); },
         {"routedTranscriptId", "selection"},
         D::transcripts},
        {"openMeeting",
         [](Model& m) { m.openMeeting("m1"); },
         {"pendingMeetingId", "selection"},
         D::meetings},
        {"searchMeetings",
         [](Model& m) { m.searchMeetings("budget"); },
         {"pendingMeetingSearch", "selection"},
         D::meetings},
        {"openRecord",
         [](Model& m) { m.openRecord("c1"); },
         {"pendingRecordCourseId", "selection"},
         D::record},
        {"openNote",
         [](Model& m) { m.openNote("n1"); },
         {"pendingNoteId", "selection"},
         D::notesAll},
        {"openNotebook",
         [](Model& m) { m.openNotebook("b1"); },
         {"pendingNotebookId", "selection"},
         D::notesAll},
        {"openPerson",
         [](Model& m) { m.openPerson(TembraCore::PersonTarget::email("a@x.com")); },
         {"selection", "pendingPersonTarget"},
         D::people},
        {"openCourse",
         [](Model& m) { m.openCourse("c1"); },
         {"selection", "pendingCourseId"},
         D::courses},
        {"openCalendarEvent",
         [](Model& m) {
             m.openCalendarEvent(CalendarEventTarget{"evt", std::nullopt});
         },
         {"selection", "presentedCalendarEvent"},
         D::calendar},
        {"open calendar with id",
         [](Model& m) { m.open(D::calendar, "evt"); },
         {"pendingTarget", "selection", "presentedCalendarEvent"},
         D::calendar},
        {"open calendar bare",
         [](Model& m) { m.open(D::calendar); },
         {"pendingTarget", "selection"},
         D::calendar},
        {"open transcripts",
         [](Model& m) { m.open(D::transcripts, "t1"); },
         {"pendingTarget", "routedTranscriptId", "selection"},
         D::transcripts},
        {"open meetings",
         [](Model& m) { m.open(D::meetings, "m1"); },
         {"pendingTarget", "pendingMeetingId", "selection"},
         D::meetings},
        {"open people",
         [](Model& m) { m.open(D::people, "p1"); },
         {"pendingTarget", "selection"},
         D::people},
        {"openSettings",
         [](Model& m) { m.openSettings(SettingsSection::privacy); },
         {"settingsTarget", "selection"},
         D::settings},
        {"openAccountSettings",
         [](Model& m) { m.openAccountSettings(); },
         {"settingsTarget", "selection"},
         D::settings},
        {"openKeyboardShortcuts",
         [](Model& m) { m.openKeyboardShortcuts(); },
         {"settingsTarget", "selection"},
         D::settings},
    };
    for (const auto& c : cases) {
        Model model;
        model.setSelection(D::live);
        WriteLog log(model);
        c.intent(model);
        EXPECT_EQ(log.writes, c.expected) << c.name;
        EXPECT_EQ(model.selection(), c.selection) << c.name;
    }
}

TEST(NavigationIntents, SlotsHoldWhatTheIntentHandedOver) {
    Model model;
    model.open(D::calendar, "evt");
    ASSERT_TRUE(model.presentedCalendarEvent.peek());
    EXPECT_EQ(model.presentedCalendarEvent.peek()->id, "evt");
    EXPECT_EQ(model.pendingTarget.peek(), (PendingTarget{D::calendar, "evt"}));

    model.open(D::people, "p1");
    EXPECT_FALSE(model.pendingPersonTarget.peek());
    EXPECT_EQ(model.pendingTarget.peek(), (PendingTarget{D::people, "p1"}));

    model.setSelection(D::home);
    model.openCourse("c1");
    EXPECT_EQ(model.pendingCourseId.peek(), "c1");

    model.openKeyboardShortcuts();
    EXPECT_EQ(model.settingsTarget.peek(),
              (SettingsTarget{SettingsSection::modes, std::nullopt,
                              SettingsTarget::Sheet::keyboardShortcuts}));
    model.openSettings();
    EXPECT_FALSE(model.settingsTarget.peek());
    EXPECT_EQ(model.selection(), D::settings);
}

TEST(NavigationIntents, LeaveTranscript) {
    {
        Model model;
        model.activeMode.set(AppMode::student);
        model.openTranscript("t1");
        WriteLog log(model);
        model.leaveTranscript();
        EXPECT_EQ(model.selection(), D::lectures);
        EXPECT_EQ(log.writes, Writes{"selection"});
    }
    {
        Model model;
        model.openTranscript("t1");
        WriteLog log(model);
        model.leaveTranscript();
        EXPECT_EQ(log.writes, (Writes{"pendingMeetingId", "selection"}));
        EXPECT_EQ(model.pendingMeetingId.peek(), "t1");
        EXPECT_EQ(model.routedTranscriptId.peek(), "t1");
    }
    {
        Model model;
        model.setSelection(D::transcripts);
        WriteLog log(model);
        model.leaveTranscript();
        EXPECT_EQ(log.writes, Writes{"selection"});
        EXPECT_EQ(model.selection(), D::meetings);
    }
}

TEST(NavigationIntents, CloseSettingsAndDismissAccountOrder) {
    Model model;
    model.presentedSettings.set(true);
    model.openSettings(SettingsSection::sync);
    model.presentedAccount.set(true);
    model.loginConnectNotice.set(Model::LoginConnectNotice::connected());
    WriteLog log(model);
    model.closeSettings();
    model.dismissAccount();
    EXPECT_EQ(log.writes, (Writes{"presentedSettings", "settingsTarget", "presentedAccount",
                                  "loginConnectNotice"}));
    EXPECT_EQ(model.selection(), D::settings);
}

TEST(NavigationIntents, ToggleCalendarHighlightTwice) {
    Model model;
    model.setSelection(D::calendar);
    model.toggleCalendarHighlight("src");
    EXPECT_EQ(model.highlightedCalendarSourceSub.peek(), "src");
    model.toggleCalendarHighlight("src");
    EXPECT_FALSE(model.highlightedCalendarSourceSub.peek());
    EXPECT_EQ(model.selection(), D::calendar);

    model.setSelection(D::people);
    WriteLog log(model);
    model.toggleCalendarHighlight("src");
    EXPECT_EQ(log.writes, (Writes{"highlightedCalendarSourceSub", "selection"}));
    EXPECT_EQ(model.highlightedCalendarSourceSub.peek(), "src");
    EXPECT_EQ(model.selection(), D::calendar);
}

TEST(NavigationIntents, RailCalendarEditsChangeTheFirstMatchInPlace) {
    Model model;
    const Model::CalendarSource work{"s1", "W", "Work", Palette::EventHue::sage, true};
    model.calendars.assign({work, work});
    WriteLog log(model);
    model.toggleCalendarVisibility("missing");
    model.setCalendarHue("missing", Palette::EventHue::rose);
    EXPECT_TRUE(log.writes.empty());

    model.toggleCalendarVisibility("s1");
    EXPECT_FALSE(model.calendars.peek()[0].isVisible);
    EXPECT_TRUE(model.calendars.peek()[1].isVisible);
    model.setCalendarHue("s1", Palette::EventHue::sage);
    EXPECT_EQ(log.writes, (Writes{"calendars", "calendars"}));

    model.highlightedCalendarSourceSub.set("s1");
    EXPECT_EQ(model.highlightedCalendar(), (Model::HighlightedCalendar{"s1", "Work"}));
    model.highlightedCalendarSourceSub.set("s9");
    EXPECT_EQ(model.highlightedCalendar(), (Model::HighlightedCalendar{"s9", std::nullopt}));
}

TEST(NavigationIntents, QueriesBadgeAndBreadcrumb) {
    Model model;
    model.badges.modify([](auto& badges) { badges[D::actionItems] = 0; });
    EXPECT_EQ(model.badge(D::actionItems), 0);
    EXPECT_EQ(model.badge(D::meetings), std::nullopt);
    model.setSelection(D::notesTrash);
    EXPECT_EQ(model.breadcrumb().group.key, "nav.section.utilities");
    EXPECT_EQ(model.breadcrumb().leaf.key, "nav.notesTrash");
}

TEST(NavigationIntents, ConsumeAndDismissClearSilentlyWhenAlreadyClear) {
    Model model;
    WriteLog log(model);
    model.consumeRoutedTranscriptId();
    model.consumePendingCourseId();
    model.consumePendingPersonTarget();
    model.dismissCalendarEvent();
    EXPECT_TRUE(log.writes.empty());
    model.presentCourseDetail("c1");
    const auto count = model.presentedCourseDetail.changeCount();
    model.presentCourseDetail("c1");
    EXPECT_EQ(model.presentedCourseDetail.changeCount(), count);
}

}  // namespace navigation_intents_test
