#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraDesignSystem/Chrome/TopBar.h"
#include "TembraDesignSystem/Chrome/TopBarRecordControl.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace top_bar_test {

using namespace TembraDesignSystem;
using Phase = TembraCore::MeetingFlowPhase;
using Kind = RecordControlMode::Kind;
using Target = TopBar::RecordControlTarget;

std::string text(const std::string& key) {
    return Strings::localized({key, {}});
}

// What the fake flow reports and what the control asked of it.
struct FakeFlow {
    std::optional<Target> target;
    std::vector<std::string> calls;

    TopBar::RecordAffordance affordance(Destination destination) {
        return {[this] { return target; }, destination,
                [this](bool isLecture) {
                    calls.push_back(isLecture ? "goToCapture(lecture)" : "goToCapture(meeting)");
                },
                [this] { calls.push_back("stop"); }, [this] { calls.push_back("resume"); }};
    }
};

TEST(RecordControlMode, FollowsThePhaseTheDestinationAndThePrimaryAct) {
    struct Case {
        const char* name;
        std::optional<Target> target;
        Destination destination;
        bool primaryAct;
        RecordControlMode expected;
    };
    const Target meeting{Phase::recording, false};
    const Case cases[] = {
        {"absent on record", std::nullopt, Destination::record, false, Kind::hidden},
        {"absent on live", std::nullopt, Destination::live, false, Kind::readyToStart},
        {"idle as absent", Target{Phase::idle, false}, Destination::home, false,
         Kind::readyToStart},
        {"idle with a primary act", Target{Phase::idle, false}, Destination::home, true,
         Kind::hidden},
        {"starting here", Target{Phase::starting, false}, Destination::live, false, Kind::hidden},
        {"starting elsewhere",
         Target{Phase::starting, false},
         Destination::home,
         false,
         {Kind::recordingElsewhere, false}},
        {"recording here", meeting, Destination::live, false, Kind::stopHere},
        {"recording elsewhere",
         meeting,
         Destination::meetings,
         false,
         {Kind::recordingElsewhere, false}},
        {"paused here", Target{Phase::paused, false}, Destination::live, false, Kind::resumeHere},
        {"paused elsewhere",
         Target{Phase::paused, true},
         Destination::home,
         false,
         {Kind::pausedElsewhere, true}},
        {"finishing here", Target{Phase::finishing, true}, Destination::record, false,
         Kind::hidden},
        {"finishing elsewhere",
         Target{Phase::finishing, false},
         Destination::home,
         false,
         {Kind::finishingElsewhere, false}},
        {"lecture on live",
         Target{Phase::recording, true},
         Destination::live,
         false,
         {Kind::recordingElsewhere, true}},
        {"meeting on record",
         meeting,
         Destination::record,
         false,
         {Kind::recordingElsewhere, false}},
        {"lecture on record", Target{Phase::recording, true}, Destination::record, false,
         Kind::stopHere},
        {"primary act never hides a capture",
         meeting,
         Destination::home,
         true,
         {Kind::recordingElsewhere, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordControlMode(c.target, c.destination, c.primaryAct), c.expected) << c.name;
    }
}

TEST(TopBarRecordControl, EachModeDrawsItsButtonAndCallsExactlyItsCallback) {
    struct Case {
        const char* name;
        std::optional<Target> target;
        Destination destination;
        const char* title;          // none: nothing drawn
        const char* accessibility;  // the key that replaces the spoken title
        const char* call;
        bool pausedStyle;
    };
    const Case cases[] = {
        {"ready", std::nullopt, Destination::home, "topbar.action.record", "a11y.topbar.record",
         "start", false},
        {"stop here", Target{Phase::recording, false}, Destination::live,
         "topbar.action.stopListening", "a11y.topbar.stopRecording", "stop", false},
        {"resume here", Target{Phase::paused, false}, Destination::live, "live.action.resume",
         "recorder.action.resume", "resume", true},
        {"lecture elsewhere", Target{Phase::recording, true}, Destination::live,
         "topbar.action.recording", "a11y.topbar.goToRecording", "goToCapture(lecture)", false},
        {"paused elsewhere", Target{Phase::paused, false}, Destination::home,
         "topbar.action.paused", "a11y.topbar.goToRecording", "goToCapture(meeting)", true},
        {"finishing elsewhere", Target{Phase::finishing, false}, Destination::home,
         "topbar.action.record", "a11y.topbar.record", "goToCapture(meeting)", false},
        {"starting here", Target{Phase::starting, false}, Destination::live, nullptr, nullptr,
         nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFlow flow;
        flow.target = c.target;
        auto host = Testing::host(UI::View(TopBarRecordControl(
                                               flow.affordance(c.destination),
                                               [&flow] { flow.calls.push_back("start"); }, false))
                                      .frame(300, 60));
        const auto tree = Testing::settled(*host);
        const auto* control = tree.findTag("recordControl");
        if (c.title == nullptr) {
            EXPECT_EQ(control, nullptr);
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_NE(control->findText(text(c.title)), nullptr);
        const auto* spoken = control->find([&](const UI::LaidOutNode& n) {
            return n.accessibilityLabel == text(c.accessibility);
        });
        EXPECT_NE(spoken, nullptr);
        const auto* border = control->findTag("pausedRecordBorder");
        EXPECT_EQ(border != nullptr, c.pausedStyle);
        if (border != nullptr)
            EXPECT_EQ(border->stroke, Testing::color(Theme::light().palette.caution));
        host->click({control->frame.midX(), control->frame.midY()});
        EXPECT_EQ(flow.calls, std::vector<std::string>{c.call});
    }
}

TopBar bar() {
    TopBar bar;
    bar.breadcrumb = {"nav.section.workspace", "nav.home"};
    bar.onSearch = [] {};
    bar.onToggleTheme = [] {};
    return bar;
}

UI::LaidOutNode render(const TopBar& topBar, const Theme& theme = Theme::light()) {
    auto host = Testing::host(UI::View(topBar).environment<TembraThemeKey>(theme), {1200, 80});
    return Testing::settled(*host);
}

TEST(TopBarBottomEdge, IsTheThickCriticalLineOnlyWhileTheFlowRecords) {
    FakeFlow flow;
    TopBar topBar = bar();
    topBar.onStartRecording = [] {};
    topBar.recordAffordance = flow.affordance(Destination::home);
    const auto& palette = Theme::light().palette;
    struct Case {
        std::optional<Target> target;
        bool recording;
        double height;
        TokenColor fill;
    };
    const Case cases[] = {
        {Target{Phase::recording, false}, false, 2, palette.critical},
        {Target{Phase::paused, false}, false, 1, palette.line},
        {Target{Phase::starting, false}, false, 1, palette.line},
        {Target{Phase::finishing, true}, false, 1, palette.line},
        {std::nullopt, false, 1, palette.line},
        {std::nullopt, true, 2, palette.critical},
    };
    for (const Case& c : cases) {
        flow.target = c.target;
        topBar.recording = c.recording;
        const auto tree = render(topBar);
        const auto* bar = tree.findTag("topBar");
        const auto* edge = tree.find([](const UI::LaidOutNode& n) {
            return n.tag == "topBarEdge" || n.tag == "topBarEdge.hot";
        });
        ASSERT_NE(edge, nullptr);
        EXPECT_DOUBLE_EQ(edge->frame.height, c.height);
        EXPECT_DOUBLE_EQ(edge->frame.width, bar->frame.width);
        EXPECT_DOUBLE_EQ(edge->frame.maxY(), bar->frame.maxY());
        const auto* shape = edge->find([](const UI::LaidOutNode& n) { return n.fill.has_value(); });
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->fill, Testing::color(c.fill));
        // The indicator belongs to the bar's own flag, never to the flow's phase.
        EXPECT_EQ(tree.findTag("recordingIndicator") != nullptr, c.recording);
    }
}

TEST(TopBar, RecordSlotFollowsTheStartRouteTheAffordanceAndThePrimaryAct) {
    FakeFlow flow;
    struct Case {
        const char* name;
        bool start;
        bool affordance;
        bool primaryAct;
        const char* slot;  // the tag drawn in the record slot, or none
    };
    const Case cases[] = {
        {"no start route", false, true, false, nullptr},
        {"plain record button", true, false, false, "recordButton"},
        {"primary act takes its place", true, false, true, nullptr},
        {"full control", true, true, false, "recordControl"},
    };
    for (const Case& c : cases) {
        TopBar topBar = bar();
        if (c.start)
            topBar.onStartRecording = [] {};
        if (c.affordance)
            topBar.recordAffordance = flow.affordance(Destination::home);
        if (c.primaryAct)
            topBar.primaryAct = TopBar::PrimaryAct::newNote([] {});
        const auto tree = render(topBar);
        for (const char* tag : {"recordButton", "recordControl"})
            EXPECT_EQ(tree.findTag(tag) != nullptr, c.slot != nullptr && std::string(c.slot) == tag)
                << c.name << " " << tag;
    }
}

TEST(TopBar, RailToggleThemeToggleAndUtilityToggleLooks) {
    TopBar topBar = bar();
    int railPresses = 0;
    topBar.railToggle = TopBar::RailToggle{true, false, [&] { ++railPresses; }};
    topBar.themeIsDark = true;
    topBar.utilityToggle =
        TopBar::UtilityToggle{true, IconName::panelleft, "a11y.rail.expand", std::nullopt, [] {}};
    auto host =
        Testing::host(UI::View(topBar).environment<TembraThemeKey>(Theme::dark()), {1200, 80});
    auto tree = Testing::settled(*host);

    const auto* rail = tree.findTag("railToggle");
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->help, text("rail.toggle.narrow"));
    EXPECT_NE(rail->find([](const UI::LaidOutNode& n) {
        return n.accessibilityLabel == text("a11y.rail.expand");
    }),
              nullptr);
    host->click({rail->frame.midX(), rail->frame.midY()});
    EXPECT_EQ(railPresses, 0) << "a disabled rail toggle does not react";

    const auto* theme = tree.findTag("themeToggle");
    ASSERT_NE(theme, nullptr);
    EXPECT_NE(theme->find([](const UI::LaidOutNode& n) {
        return n.accessibilityLabel == text("a11y.theme.toLight");
    }),
              nullptr);

    const auto* iconToggle = tree.findTag("utilityToggle");
    ASSERT_NE(iconToggle, nullptr);
    EXPECT_EQ(iconToggle->help, text("a11y.rail.expand"));
    const double iconSide = iconToggle->frame.width;

    topBar.utilityToggle->titleKey = "nav.home";
    tree = render(topBar, Theme::dark());
    const auto* textToggle = tree.findTag("utilityToggle");
    ASSERT_NE(textToggle, nullptr);
    EXPECT_NE(textToggle->findText(text("nav.home")), nullptr);
    EXPECT_GT(textToggle->frame.width, iconSide);
}

}  // namespace top_bar_test
