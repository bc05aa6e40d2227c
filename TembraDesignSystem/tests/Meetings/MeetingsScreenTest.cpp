#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingListView.h"
#include "TembraDesignSystem/Meetings/MeetingsScreen.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/TranscriptImport/DeleteMeetingConfirm.h"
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

TEST(MeetingsScreenRoutes, RoutesThatChangeOnScreenAreHandledAtOnce) {
    Harness h;
    h.screen.onConsumePendingMeeting = [&h] {
        h.events.push_back("meeting " + h.model->selectedId().value_or("none"));
    };
    h.screen.onConsumePendingMeetingSearch = [&h] {
        h.events.push_back("search " + h.model->searchText());
    };
    h.screen.onConsumePendingSummaryRequest = [&h] { h.events.push_back("summary"); };
    auto host = Testing::host(h.hosted(), {1000, 500});
    host->update();
    h.run();
    EXPECT_TRUE(h.events.empty());

    const std::string id = PreviewMeetingReader::sampleList()[2].id;
    h.screen.pendingMeetingId = id;
    h.screen.pendingMeetingSearch = "design";
    h.screen.pendingSummaryRequest = MeetingSummaryRequest{id, false};
    host->setRoot(h.hosted());
    host->update();
    h.run();
    // Each route runs in its own task; the summary request is consumed before its run starts.
    auto handled = h.events;
    std::sort(handled.begin(), handled.end());
    EXPECT_EQ(handled, (std::vector<std::string>{"generate " + id, "meeting " + id, "search design",
                                                 "summary"}));
    EXPECT_LT(std::find(h.events.begin(), h.events.end(), "summary"),
              std::find(h.events.begin(), h.events.end(), "generate " + id));

    // A route going back to absent is nothing to handle.
    h.events.clear();
    h.screen.pendingMeetingId.reset();
    h.screen.pendingMeetingSearch.reset();
    h.screen.pendingSummaryRequest.reset();
    host->setRoot(h.hosted());
    host->update();
    h.run();
    EXPECT_TRUE(h.events.empty());
}

TEST(MeetingsScreenRoutes, AFilterChangeReloadsTheList) {
    Harness h;
    auto host = Testing::host(h.hosted(), {1000, 500});
    host->update();
    h.run();
    ASSERT_EQ(h.model->listState().rows.size(), 3u);
    h.model->setFilter(MeetingFilter::justMe);
    host->update();
    h.run();
    EXPECT_EQ(h.model->listState().rows.size(), 1u);
}

TEST(MeetingsScreenLayout, ChoosingAMeetingInTheFloatingListClosesIt) {
    Harness h;
    auto host = Testing::host(h.hosted(0), {700, 500});
    Testing::settled(*host);
    h.run();
    Testing::settled(*host);
    host->setRoot(h.hosted(1));
    auto tree = Testing::settled(*host);
    const auto* floating = tree.findTag("meetingsFloatingList");
    ASSERT_NE(floating, nullptr);
    const auto* row = floating->findTag("meetingListRow");
    ASSERT_NE(row, nullptr);
    host->click({row->frame.x + row->frame.width / 2, row->frame.y + row->frame.height / 2});
    h.run();
    tree = Testing::settled(*host);
    h.run();
    tree = Testing::settled(*host);
    EXPECT_EQ(h.model->selectedId(), PreviewMeetingReader::sampleList()[0].id);
    EXPECT_EQ(tree.findTag("meetingsFloatingList"), nullptr);
}

TEST(MeetingsScreenNotices, AFailedEditShowsItsNoticeUntilDismissed) {
    Harness h;
    auto host = Testing::host(tembraModalHost(h.hosted()), {1000, 600});
    host->update();
    h.run();
    Async::spawn(Async::MainActor::executor(),
                 [&h] { return h.model->select(PreviewMeetingReader::sampleList()[0].id); });
    h.run();
    h.model->setEditError(
        MeetingEditNotice::failure(MeetingEditNotice::Kind::attach, "meetings.attach.failed"));
    auto tree = Testing::settled(*host);
    const auto* title = tree.findTag("modalTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_NE(tree.find([](const UI::LaidOutNode& n) {
        return n.text == Strings::localized({"meetings.attach.failed.title"});
    }),
              nullptr);
    EXPECT_TRUE(host->keyPressed({UI::Key::escape, "", 0}));
    tree = Testing::settled(*host);
    EXPECT_EQ(h.model->editError(), std::nullopt);
    EXPECT_EQ(tree.findTag("modalTitle"), nullptr);
}

// The preview meetings, remembering every delete it was asked for.
class DeletingReader final : public PreviewMeetingReader {
  public:
    DeletingReader() : PreviewMeetingReader(sampleList(), sampleDetail()) {}
    std::vector<std::string> deletes;
    Async::Task<void> deleteMeeting(std::string id, bool keepActionItems) override {
        deletes.push_back(id + (keepActionItems ? " keep" : " discard"));
        co_return;
    }
};

TEST(MeetingsScreenConfirms, DeletingFromTheListAsksFirstAndCarriesTheChoice) {
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discard" : "keep");
        Harness h;
        auto reader = std::make_shared<DeletingReader>();
        h.model = MeetingListModel::make(
            reader, nullptr, nullptr, 250ms, {}, LocalizedCalendar::inTimeZone("UTC"),
            [] { return std::int64_t{0}; }, &h.clock);
        h.screen.model = h.model;
        auto host = Testing::host(tembraModalHost(h.hosted()), {1000, 600});
        host->update();
        h.run();
        auto tree = Testing::settled(*host);
        const auto* row = tree.findTag("meetingListRow");
        ASSERT_NE(row, nullptr);
        host->pointerMoved({row->frame.x + 40, row->frame.y + row->frame.height / 2});
        tree = Testing::settled(*host);
        const auto* button = tree.findTag("rowDeleteButton");
        ASSERT_NE(button, nullptr);
        host->click({button->frame.x + button->frame.width / 2,
                     button->frame.y + button->frame.height / 2});
        h.run();
        tree = Testing::settled(*host);
        ASSERT_NE(tree.findTag("deleteMeetingConfirm"), nullptr);
        EXPECT_TRUE(reader->deletes.empty());
        const auto* prompt = tree.findTag("deleteChoicePrompt");
        ASSERT_NE(prompt, nullptr);
        const auto items =
            static_cast<std::int64_t>(PreviewMeetingReader::sampleDetail().actionItems.size());
        EXPECT_EQ(prompt->text, DeleteMeetingConfirm::choicePrompt(items));

        if (discard) {
            const auto segments =
                tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "segmentItem"; });
            ASSERT_EQ(segments.size(), 2u);
            host->click({segments[1]->frame.x + segments[1]->frame.width / 2,
                         segments[1]->frame.y + segments[1]->frame.height / 2});
            tree = Testing::settled(*host);
            const auto* hint = tree.findTag("deleteChoiceHint");
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(hint->text, Strings::localized({"meetings.delete.choice.discard.hint"}));
        }
        const auto* confirm = tree.findTag("modalConfirm");
        ASSERT_NE(confirm, nullptr);
        host->click({confirm->frame.x + confirm->frame.width / 2,
                     confirm->frame.y + confirm->frame.height / 2});
        h.run();
        tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("deleteMeetingConfirm"), nullptr);
        const std::string id = PreviewMeetingReader::sampleList()[0].id;
        EXPECT_EQ(reader->deletes, std::vector<std::string>{id + (discard ? " discard" : " keep")});
        EXPECT_EQ(h.model->listState().rows.size(), 2u);
    }
}

TEST(MeetingsScreenConfirms, CancellingDeletesNothing) {
    Harness h;
    auto host = Testing::host(tembraModalHost(h.hosted()), {1000, 600});
    host->update();
    h.run();
    auto tree = Testing::settled(*host);
    const auto* row = tree.findTag("meetingListRow");
    ASSERT_NE(row, nullptr);
    host->pointerMoved({row->frame.x + 40, row->frame.y + row->frame.height / 2});
    tree = Testing::settled(*host);
    const auto* button = tree.findTag("rowDeleteButton");
    ASSERT_NE(button, nullptr);
    host->click(
        {button->frame.x + button->frame.width / 2, button->frame.y + button->frame.height / 2});
    h.run();
    tree = Testing::settled(*host);
    ASSERT_NE(tree.findTag("deleteMeetingConfirm"), nullptr);
    EXPECT_TRUE(host->keyPressed({UI::Key::escape, "", 0}));
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("deleteMeetingConfirm"), nullptr);
    EXPECT_EQ(h.model->listState().rows.size(), 3u);
}

TEST(DeleteMeetingConfirmWording, ThePromptNamesTheCountOnlyFromOne) {
    const std::string question = Strings::localized({"meetings.delete.choice.prompt"});
    EXPECT_EQ(DeleteMeetingConfirm::choicePrompt(0), question);
    EXPECT_EQ(DeleteMeetingConfirm::choicePrompt(1),
              Strings::localized({"meetings.meta.actionItem %lld", {"1"}}) + " \u00b7 " + question);
    EXPECT_EQ(
        DeleteMeetingConfirm::choicePrompt(7),
        Strings::localized({"meetings.meta.actionItems %lld", {"7"}}) + " \u00b7 " + question);
}

// --- Live reload -----------------------------------------------------------------------------

// The preview meetings, each list read taking 100 ms of virtual time; reads are counted.
class SlowReader final : public PreviewMeetingReader {
  public:
    explicit SlowReader(Async::ManualClock& clock)
        : PreviewMeetingReader(sampleList(), sampleDetail()), clock_(clock) {}
    int meetingsCalls = 0;
    int detailCalls = 0;
    Async::Task<std::vector<MeetingListItem>> meetings(
        MeetingFilter filter, std::optional<std::string> personId) override {
        ++meetingsCalls;
        co_await Async::sleep(clock_, 100ms);
        auto rows = co_await PreviewMeetingReader::meetings(filter, std::move(personId));
        co_return rows;
    }
    Async::Task<MeetingDetail> detail(std::string id) override {
        ++detailCalls;
        auto found = co_await PreviewMeetingReader::detail(std::move(id));
        co_return found;
    }

  private:
    Async::ManualClock& clock_;
};

struct Reloading {
    Async::ManualClock clock;
    std::shared_ptr<SlowReader> reader = std::make_shared<SlowReader>(clock);
    std::shared_ptr<MeetingListModel> model;
    std::vector<std::string> lines;
    std::unique_ptr<UI::ViewHost> host;

    Reloading() {
        model = MeetingListModel::make(
            reader, nullptr, nullptr, 250ms, {}, LocalizedCalendar::inTimeZone("UTC"),
            [] { return std::int64_t{0}; }, &clock);
        MeetingsScreen screen;
        screen.model = model;
        host = Testing::host(
            applyTheme(UI::View(screen).environment<TembraDiagnosticsKey>(TembraDiagnosticsSink{
                           [this](const std::string& line) { lines.push_back(line); }}),
                       Theme::light()),
            {1000, 500});
        host->update();
        settle();
    }
    void run() { Async::MainActor::executor().runPending(); }
    void settle() {
        run();
        for (int step = 0; step < 100 && clock.pendingTimers() > 0; ++step) {
            clock.advance(50ms);
            run();
        }
    }
    void post(const std::string& name, TembraCore::NotificationUserInfo info = {}) {
        TembraCore::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
        run();
    }
    void select(std::size_t row) {
        Async::spawn(Async::MainActor::executor(),
                     [this, row] { return model->select(model->listState().rows[row].id); });
        settle();
    }
};

TEST(MeetingsLiveReloadTest, SignalsDuringAReloadFoldIntoOneMore) {
    Reloading r;
    ASSERT_EQ(r.reader->meetingsCalls, 1);
    r.post("tembra.meetingsChanged");
    for (int i = 0; i < 5; ++i)
        r.post("tembra.meetingsChanged");
    r.settle();
    EXPECT_EQ(r.reader->meetingsCalls, 3);
    EXPECT_EQ(r.lines, std::vector<std::string>(6, "meetings.surface signal=meetingsChanged"));
}

TEST(MeetingsLiveReloadTest, EachSignalReloadsWhatItConcerns) {
    struct Case {
        const char* name;
        bool selected;
        int listReads;
        int detailReads;
    };
    const std::vector<Case> cases = {
        {"tembra.personsChanged", true, 1, 1},     {"tembra.summaryGenerated", true, 1, 1},
        {"tembra.actionItemsChanged", true, 0, 1}, {"tembra.actionItemsChanged", false, 0, 0},
        {"tembra.meetingRestored", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.selected ? " selected" : ""));
        Reloading r;
        if (c.selected)
            r.select(0);
        const int lists = r.reader->meetingsCalls;
        const int details = r.reader->detailCalls;
        r.post(c.name);
        r.settle();
        EXPECT_EQ(r.reader->meetingsCalls - lists, c.listReads);
        EXPECT_EQ(r.reader->detailCalls - details, c.detailReads);
    }
}

TEST(MeetingsLiveReloadTest, ADeletedMeetingLeavesTheListAtOnceAndOnlyWithItsId) {
    Reloading r;
    r.select(1);
    const std::string selected = *r.model->selectedId();
    const std::string other = r.model->listState().rows[0].id;

    r.post("tembra.meetingDeleted");
    r.post("tembra.meetingDeleted", {{"transcriptionId", std::int64_t{7}}});
    EXPECT_EQ(r.model->listState().rows.size(), 3u);

    r.post("tembra.meetingDeleted", {{"transcriptionId", other}});
    EXPECT_EQ(r.model->listState().rows.size(), 2u);
    EXPECT_EQ(r.model->selectedId(), selected);
    r.post("tembra.meetingDeleted", {{"transcriptionId", selected}});
    EXPECT_EQ(r.model->listState().rows.size(), 1u);
    EXPECT_EQ(r.model->selectedId(), std::nullopt);
    r.settle();
    EXPECT_EQ(r.reader->meetingsCalls, 1);  // removed in place, never reloaded
}

TEST(MeetingsLiveReloadTest, AScreenOffScreenHearsNothing) {
    Reloading r;
    r.host->setRoot(UI::EmptyView());
    r.host->update();
    r.post("tembra.meetingsChanged");
    r.settle();
    EXPECT_EQ(r.reader->meetingsCalls, 1);
}

TEST(MeetingsScreenDetail, NoSelectionShowsWhileTheListStillLoads) {
    Harness h;
    auto host = Testing::host(h.hosted(), {1000, 500});
    const auto tree = Testing::settled(*host);
    EXPECT_EQ(h.model->listState().kind, MeetingListModel::ListState::Kind::loading);
    EXPECT_NE(tree.findTag("meetingsNoSelection"), nullptr);
    EXPECT_NE(tree.findTag("meetingListLoading"), nullptr);
}

// Opens the first meeting of the sample list and lets its detail load.
void selectFirst(Harness& h, UI::ViewHost& host) {
    host.update();
    h.run();
    const std::string id = PreviewMeetingReader::sampleList()[0].id;
    auto handle = Async::spawn(Async::MainActor::executor(),
                               [model = h.model, id] { return model->select(id); });
    h.run();
}

TEST(MeetingsScreenDetail, ASelectedMeetingShowsItsHeadOverItsSummaryAndDeleteAsksFirst) {
    Harness h;
    auto host = Testing::host(tembraModalHost(h.hosted()), {1100, 700});
    selectFirst(h, *host);
    auto tree = Testing::settled(*host);
    ASSERT_TRUE(h.model->detailState().isLoaded());
    EXPECT_EQ(tree.findTag("meetingsNoSelection"), nullptr);
    const auto* head = tree.findTag("meetingPlaneHead");
    const auto* summary = tree.findTag("meetingsOverviewScroll");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(summary, nullptr);
    EXPECT_LT(head->frame.maxY(), summary->frame.y + 1);
    const auto& detail = *h.model->detailState().detail;
    const auto* title = tree.findTag("editableTitleText");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, detail.title);

    const auto* remove = tree.findTag("headDelete");
    ASSERT_NE(remove, nullptr);
    host->click({remove->frame.midX(), remove->frame.midY()});
    h.run();
    tree = Testing::settled(*host);
    const auto* prompt = tree.findTag("deleteMeetingConfirm");
    ASSERT_NE(prompt, nullptr) << "the head's delete asks before anything is deleted";
    EXPECT_EQ(h.model->listState().rows.size(), PreviewMeetingReader::sampleList().size());
}

TEST(MeetingsScreenPictures, SelectedMeetingInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        Harness h;
        Async::ManualClock clock;
        UI::HostingWidget widget(applyTheme(tembraModalHost(h.hosted(0, *theme)), *theme), nullptr,
                                 &clock);
        widget.resize(1200, 760);
        widget.render(1);
        selectFirst(h, widget.host());
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        const QImage image = widget.render(1);
        const std::string file = "meetings-selected-" + name + ".png";
        const auto path = keep != nullptr ? std::filesystem::path(keep) / file
                                          : std::filesystem::temp_directory_path() /
                                                (std::to_string(::getpid()) + "-" + file);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 5000u);
        if (keep == nullptr)
            std::filesystem::remove(path);
    }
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

TEST(MeetingsScreenPictures, DeleteConfirmationInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        Harness h;
        Async::ManualClock clock;
        // The window puts its theme above the modal host, so the card reads it too.
        UI::HostingWidget widget(applyTheme(tembraModalHost(h.hosted(0, *theme)), *theme), nullptr,
                                 &clock);
        widget.resize(1000, 560);
        widget.render(1);
        h.run();
        widget.render(1);
        widget.host().update();
        auto tree = widget.host().inspect();
        const auto* row = tree.findTag("meetingListRow");
        ASSERT_NE(row, nullptr);
        widget.host().pointerMoved({row->frame.x + 40, row->frame.y + row->frame.height / 2});
        widget.host().update();
        tree = widget.host().inspect();
        const auto* button = tree.findTag("rowDeleteButton");
        ASSERT_NE(button, nullptr);
        widget.host().click({button->frame.x + button->frame.width / 2,
                             button->frame.y + button->frame.height / 2});
        h.run();
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        const QImage image = widget.render(1);
        const std::string file = "meetings-delete-confirm-" + name + ".png";
        const auto path = keep != nullptr ? std::filesystem::path(keep) / file
                                          : std::filesystem::temp_directory_path() /
                                                (std::to_string(::getpid()) + "-" + file);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 5000u);
        if (keep == nullptr)
            std::filesystem::remove(path);
    }
}

}  // namespace meetings_screen_test
