#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Chrome/ScreenComposition.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Navigation/NavigationModel.h"

namespace screen_composition_test {

using namespace TembraDesignSystem;

TEST(ScreenCompositionDefaults, WhatTheApplicationHasNotSetYet) {
    const ScreenComposition composition;
    EXPECT_EQ(composition.activeMode, AppMode::meetings);
    EXPECT_TRUE(composition.enabledModes.empty());
    EXPECT_FALSE(composition.calendarHighlight);
    EXPECT_FALSE(Async::blockOn([&] { return composition.onSwitchAccount("a1"); }));
    EXPECT_FALSE(Async::blockOn([&] { return composition.onDeleteAccount("a1"); }));
    EXPECT_TRUE(Async::blockOn([&] { return composition.onPrepareDeleteAccount(); }));
    EXPECT_FALSE(composition.resolveNoteLink("note://n1"));
    EXPECT_FALSE(composition.resolveAttachmentState("att-1"));
    const auto outcome =
        Async::blockOn([&] { return composition.summaryActions.generate("tx-7"); });
    const auto* completed = std::get_if<TembraCore::SummaryOutcome::Completed>(&outcome.value);
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->transcriptionId, "tx-7");
    // Optional callbacks stay absent until the application wires them.
    EXPECT_FALSE(composition.onOpenCalendarEvent);
    EXPECT_FALSE(composition.onOpenMeeting);
    EXPECT_FALSE(composition.onChangePassword);
    EXPECT_FALSE(composition.makeStudentCapture);
    EXPECT_FALSE(composition.meetingCoordinator);
}

// A composition with every pending target set and the modes changed.
ScreenComposition withTargets() {
    ScreenComposition composition;
    return composition.applyingNavigation(
        "tx-1", "m-1", AppMode::student, std::vector<AppMode>{AppMode::student}, "c-rec", "n-1",
        "nb-1", CalendarSourceHighlight{"s1", "Work"},
        SettingsTarget{SettingsSection::summaries, std::nullopt, std::nullopt}, "budget",
        MeetingSummaryRequest{"tx-2", true}, TembraCore::PersonTarget::email("a@b.co"), "c-1");
}

TEST(ScreenCompositionNavigation, WritesEveryTargetWhereTheScreensReadIt) {
    const ScreenComposition copy = withTargets();
    EXPECT_EQ(copy.transcriptRoutes.routedId, "tx-1");
    EXPECT_EQ(copy.meetingRoutes.pendingId, "m-1");
    EXPECT_EQ(copy.meetingRoutes.pendingSearch, "budget");
    EXPECT_EQ(copy.meetingRoutes.pendingSummary, (MeetingSummaryRequest{"tx-2", true}));
    EXPECT_EQ(copy.peopleRoutes.pendingTarget, TembraCore::PersonTarget::email("a@b.co"));
    EXPECT_EQ(copy.pendingRecordCourseId, "c-rec");
    EXPECT_EQ(copy.pendingCourseId, "c-1");
    EXPECT_EQ(copy.notesRoutes.pendingNoteId, "n-1");
    EXPECT_EQ(copy.notesRoutes.pendingNotebookId, "nb-1");
    EXPECT_EQ(copy.calendarHighlight, (CalendarSourceHighlight{"s1", "Work"}));
    ASSERT_TRUE(copy.settings.pendingTarget);
    EXPECT_EQ(copy.settings.pendingTarget->destination,
              SettingsTarget::Destination(SettingsSection::summaries));
    EXPECT_EQ(copy.activeMode, AppMode::student);
    EXPECT_EQ(copy.enabledModes, std::vector<AppMode>{AppMode::student});
}

TEST(ScreenCompositionNavigation, AbsentArgumentsClearTargetsButKeepTheModes) {
    const ScreenComposition source = withTargets();
    const ScreenComposition cleared = source.applyingNavigation(
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt);
    EXPECT_FALSE(cleared.transcriptRoutes.routedId);
    EXPECT_FALSE(cleared.meetingRoutes.pendingId);
    EXPECT_FALSE(cleared.meetingRoutes.pendingSearch);
    EXPECT_FALSE(cleared.meetingRoutes.pendingSummary);
    EXPECT_FALSE(cleared.peopleRoutes.pendingTarget);
    EXPECT_FALSE(cleared.pendingRecordCourseId);
    EXPECT_FALSE(cleared.pendingCourseId);
    EXPECT_FALSE(cleared.notesRoutes.pendingNoteId);
    EXPECT_FALSE(cleared.notesRoutes.pendingNotebookId);
    EXPECT_FALSE(cleared.calendarHighlight);
    EXPECT_FALSE(cleared.settings.pendingTarget);
    EXPECT_EQ(cleared.activeMode, AppMode::student);
    EXPECT_EQ(cleared.enabledModes, std::vector<AppMode>{AppMode::student});
    // The composition it was made from still carries its targets.
    EXPECT_EQ(source.transcriptRoutes.routedId, "tx-1");
    EXPECT_EQ(source.calendarHighlight, (CalendarSourceHighlight{"s1", "Work"}));
}

TEST(ScreenCompositionNavigation, CopiesShareReadersAndCallbacks) {
    struct Meetings final : PreviewMeetingReader {
        Meetings()
            : PreviewMeetingReader(PreviewMeetingReader::sampleList(),
                                   PreviewMeetingReader::sampleDetail()) {}
    };
    ScreenComposition composition;
    composition.meetings = std::make_shared<Meetings>();
    int consumed = 0;
    composition.meetingRoutes.onConsumePending = [&] { ++consumed; };
    const auto copy = composition.applyingNavigation(
        std::nullopt, "m-9", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(copy.meetings, composition.meetings);
    copy.meetingRoutes.onConsumePending();
    EXPECT_EQ(consumed, 1);
    EXPECT_FALSE(composition.meetingRoutes.pendingId);
}

TEST(ScreenCompositionNavigation, TheModelsHighlightReachesTheCopyAndClearingRemovesIt) {
    NavigationModel model;
    model.calendars.assign({NavigationModel::CalendarSource{"s1", "W", "Work"}});
    const ScreenComposition composition;
    const auto render = [&] {
        return composition.applyingNavigation(
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, model.calendarSourceHighlight(), std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt);
    };
    model.toggleCalendarHighlight("s9");
    EXPECT_EQ(render().calendarHighlight, (CalendarSourceHighlight{"s9", std::nullopt}));
    model.toggleCalendarHighlight("s1");
    EXPECT_EQ(render().calendarHighlight, (CalendarSourceHighlight{"s1", "Work"}));
    model.clearCalendarHighlight();
    EXPECT_FALSE(render().calendarHighlight);
}

// Knows one address; fails on demand.
struct People final : PersonReadingMerging {
    bool fails = false;
    std::vector<std::vector<std::string>> asked;
    Async::Task<std::map<std::string, std::string>> personIds(
        std::vector<std::string> emails) override {
        asked.push_back(emails);
        if (fails)
            throw std::runtime_error("database is locked");
        std::map<std::string, std::string> found;
        for (const auto& email : emails) {
            if (email == "Ada@Example.com")
                found[email] = "p-ada";
        }
        co_return found;
    }
};

TEST(ScreenCompositionAttendees, KnownPeopleByTheAddressesGiven) {
    auto people = std::make_shared<People>();
    ScreenComposition composition;
    composition.person = people;
    const auto found = Async::blockOn([&] {
        return composition.peopleForAttendees({"Ada@Example.com", "bo@example.com"});
    });
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"Ada@Example.com", "p-ada"}}));
    EXPECT_EQ(people->asked.size(), 1U);
}

TEST(ScreenCompositionAttendees, EmptyWithoutAReaderOnFailureOrForNoAddresses) {
    ScreenComposition composition;
    EXPECT_TRUE(Async::blockOn([&] {
                    return composition.peopleForAttendees({"Ada@Example.com"});
                }).empty());
    auto people = std::make_shared<People>();
    composition.person = people;
    EXPECT_TRUE(Async::blockOn([&] { return composition.peopleForAttendees({}); }).empty());
    people->fails = true;
    EXPECT_TRUE(Async::blockOn([&] {
                    return composition.peopleForAttendees({"Ada@Example.com"});
                }).empty());
}

struct ConsentControls final : SummaryConsentControlling {
    Async::Task<SummaryConsentSnapshot> snapshot(std::string) override {
        co_return SummaryConsentSnapshot{};
    }
    Async::Task<void> grant(std::string) override { co_return; }
    Async::Task<void> revoke(std::string) override { co_return; }
};

Async::Task<std::optional<StudentCaptureBinding>> wire(std::shared_ptr<ConsentControls> controls,
                                                       std::vector<bool>* answers,
                                                       std::string courseId) {
    if (courseId != "c-1")
        co_return std::nullopt;
    StudentCaptureBinding binding;
    binding.summaryConsentControls = controls;
    binding.onConsentResolved = [answers](bool granted) -> Async::Task<void> {
        answers->push_back(granted);
        co_return;
    };
    co_return binding;
}

TEST(StudentCaptureBindingValue, TheCompositionHandsOnTheFactoryAndCopiesShareTheCapture) {
    auto controls = std::make_shared<ConsentControls>();
    std::vector<bool> answers;
    ScreenComposition composition;
    composition.makeStudentCapture = [&](std::string courseId, std::string) {
        return wire(controls, &answers, std::move(courseId));
    };
    const auto copy = composition.applyingNavigation(
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, "c-1", std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(Async::blockOn([&] { return copy.makeStudentCapture("c-9", "s-1"); }));
    const auto binding = Async::blockOn([&] { return copy.makeStudentCapture("c-1", "s-1"); });
    ASSERT_TRUE(binding);
    const StudentCaptureBinding shared = *binding;
    EXPECT_EQ(shared.summaryConsentControls, controls);
    Async::blockOn([&] { return shared.onConsentResolved(true); });
    EXPECT_EQ(answers, std::vector<bool>{true});
}

}  // namespace screen_composition_test
