#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingListView.h"
#include "TembraDesignSystem/Meetings/MeetingsScreen.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meetings_screen_test {

using namespace TembraDesignSystem;
using namespace std::chrono_literals;

struct Harness {
    Async::ManualClock clock;
    std::shared_ptr<PreviewMeetingReader> reader = std::make_shared<PreviewMeetingReader>(
        PreviewMeetingReader::sampleList(), PreviewMeetingReader::sampleDetail());
    std::shared_ptr<MeetingListModel> model;
    std::vector<std::string> events;
    MeetingsScreen screen;

    Harness() {
        const std::int64_t now = *PreviewMeetingReader::sampleList()[0].startMs + 3'600'000;
        model = MeetingListModel::make(
            reader, nullptr, nullptr, 250ms, {}, LocalizedCalendar::inTimeZone("UTC"),
            [now] { return now; }, &clock);
        screen.model = model;
        screen.onGenerateSummary =
            [this](std::string id) -> Async::Task<TembraCore::SummaryOutcome> {
            events.push_back("generate " + id);
            co_return TembraCore::SummaryOutcome{};
        };
    }
    void run() { Async::MainActor::executor().runPending(); }
    std::optional<TopBarUtilityToggleState> toggle;
    UI::View hosted(long long toggles = 0, const Theme& theme = Theme::light()) {
        return applyTheme(anchoredPanelHost(UI::View(screen))
                              .environment<TembraPanelToggleRequestKey>(toggles)
                              .onPreferenceChange<TopBarUtilityToggleKey>(
                                  [this](const std::optional<TopBarUtilityToggleState>& state) {
                                      toggle = state;
                                  }),
                          theme);
    }
};

TEST(MeetingsScreenLayout, ListFloatsAtTheThresholdAndDocksAboveIt) {
    for (const double width : {852.0, 853.0}) {
        SCOPED_TRACE(width);
        Harness h;
        auto host = Testing::host(h.hosted(), {width, 500});
        h.run();
        auto tree = Testing::settled(*host);
        h.run();
        tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("meetingsDockedList") != nullptr, width > 852);
        EXPECT_EQ(h.toggle.has_value(), width <= 852);
    }
}

TEST(MeetingsScreenLayout, FloatingListOpensOnTheToggleAndEscapeClosesIt) {
    Harness h;
    auto host = Testing::host(h.hosted(0), {700, 500});
    h.run();
    auto tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("meetingsFloatingList"), nullptr);
    // The top bar offers the toggle only while the list floats.
    ASSERT_TRUE(h.toggle.has_value());
    EXPECT_FALSE(h.toggle->isOn);
    host->setRoot(h.hosted(1));
    tree = Testing::settled(*host);
    ASSERT_NE(tree.findTag("meetingsFloatingList"), nullptr);
    EXPECT_TRUE(h.toggle->isOn);
    EXPECT_TRUE(host->keyPressed({UI::Key::escape, "", 0}));
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("meetingsFloatingList"), nullptr);
    EXPECT_FALSE(host->keyPressed({UI::Key::escape, "", 0}));
}

TEST(MeetingsScreenRoutes, PendingMeetingOpensAfterTheFirstLoadThenIsConsumed) {
    Harness h;
    const std::string id = PreviewMeetingReader::sampleList()[1].id;
    h.screen.pendingMeetingId = id;
    h.screen.onConsumePendingMeeting = [&h] {
        h.events.push_back("consumed selected=" + h.model->selectedId().value_or("none") +
                           " rows=" + std::to_string(h.model->listState().rows.size()));
    };
    h.screen.pendingMeetingSearch = "roadmap";
    h.screen.onConsumePendingMeetingSearch = [&h] {
        h.events.push_back("search " + h.model->searchText());
    };
    auto host = Testing::host(h.hosted(), {1000, 500});
    host->update();
    h.run();
    EXPECT_EQ(h.events,
              (std::vector<std::string>{"consumed selected=" + id + " rows=3", "search roadmap"}));
    EXPECT_EQ(h.model->detailState().kind, MeetingListModel::DetailState::Kind::loaded);
}

TEST(MeetingsScreenRoutes, SummaryRequestIsConsumedFirstAndNeedsAConsentActionForConsent) {
    struct Case {
        const char* name;
        bool grantsConsent;
        bool hasConsentAction;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no consent needed", false, false, {"consumed", "generate m-1"}},
        {"consent without an action", true, false, {"consumed"}},
        {"consent granted", true, true, {"consumed", "grant m-1", "generate m-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.screen.pendingSummaryRequest = MeetingSummaryRequest{"m-1", c.grantsConsent};
        h.screen.onConsumePendingSummaryRequest = [&h] { h.events.push_back("consumed"); };
        if (c.hasConsentAction)
            h.screen.onGrantMeetingConsent = [&h](std::string id) -> Async::Task<bool> {
                h.events.push_back("grant " + id);
                co_return true;
            };
        auto host = Testing::host(h.hosted(), {1000, 500});
        host->update();
        h.run();
        EXPECT_EQ(h.events, c.expected);
    }
}

TEST(MeetingsScreenDetail, NoSelectionShowsWhileTheListStillLoads) {
    Harness h;
    auto host = Testing::host(h.hosted(), {1000, 500});
    const auto tree = Testing::settled(*host);
    EXPECT_EQ(h.model->listState().kind, MeetingListModel::ListState::Kind::loading);
    EXPECT_NE(tree.findTag("meetingsNoSelection"), nullptr);
    EXPECT_NE(tree.findTag("meetingListLoading"), nullptr);
}

TEST(MeetingsScreenPictures, NoSelectionAndFloatingListInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        for (const bool floating : {false, true}) {
            Harness h;
            Async::ManualClock clock;
            UI::HostingWidget widget(h.hosted(0, *theme), nullptr, &clock);
            const int width = floating ? 760 : 1000;
            widget.resize(width, 560);
            widget.render(1);
            h.run();
            widget.render(1);
            if (floating) {
                widget.host().setRoot(h.hosted(1, *theme));
                widget.render(1);
            }
            const QImage image = widget.render(1);
            const std::string file =
                std::string(floating ? "meetings-floating-list-" : "meetings-no-selection-") +
                name + ".png";
            const auto path = keep != nullptr ? std::filesystem::path(keep) / file
                                              : std::filesystem::temp_directory_path() /
                                                    (std::to_string(::getpid()) + "-" + file);
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 5000u);
            if (keep == nullptr)
                std::filesystem::remove(path);
        }
    }
}

}  // namespace meetings_screen_test
