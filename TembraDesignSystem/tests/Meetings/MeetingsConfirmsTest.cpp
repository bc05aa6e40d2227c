#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingsConfirms.h"
#include "TembraDesignSystem/Meetings/MeetingsScreenState.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/TranscriptImport/DeleteMeetingConfirm.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meetings_confirms_test {

using namespace TembraDesignSystem;
using namespace std::chrono_literals;

// The preview meetings, remembering every delete it was asked for.
class RecordingReader final : public PreviewMeetingReader {
  public:
    RecordingReader() : PreviewMeetingReader(sampleList(), sampleDetail()) {}
    std::vector<std::string> log;
    Async::Task<void> deleteMeeting(std::string id, bool keepActionItems) override {
        log.push_back("meeting " + id + (keepActionItems ? " keep" : " discard"));
        co_return;
    }
    Async::Task<void> deleteActionItem(std::string id) override {
        log.push_back("item " + id);
        co_return;
    }
    Async::Task<std::int64_t> deleteAllActionItems(std::string meetingId) override {
        log.push_back("all " + meetingId);
        co_return 0;
    }
};

struct Harness {
    Async::ManualClock clock;
    std::shared_ptr<RecordingReader> reader = std::make_shared<RecordingReader>();
    std::shared_ptr<MeetingListModel> model = MeetingListModel::make(
        reader, nullptr, nullptr, 250ms, {}, LocalizedCalendar::inTimeZone("UTC"),
        [] { return std::int64_t{0}; }, &clock);
    std::shared_ptr<MeetingsScreenState> state = MeetingsScreenState::make(model, nullptr);
    std::vector<std::string> regenerated;
    std::unique_ptr<UI::ViewHost> host;

    explicit Harness(bool canRegenerate = true) {
        MeetingsScreen screen;
        screen.model = model;
        if (canRegenerate) {
            screen.onRegenerateSummary =
                [this](std::string id) -> Async::Task<std::optional<TembraCore::SummaryOutcome>> {
                regenerated.push_back(id);
                co_return std::nullopt;
            };
        }
        host = Testing::host(
            tembraModalHost(applyTheme(
                UI::View(MeetingsConfirms(UI::Fill(UI::Color{}), screen, state)), Theme::light())),
            {800, 600});
    }
    void run() {
        for (int step = 0; step < 20; ++step) {
            clock.advance(50ms);
            Async::MainActor::executor().runPending();
        }
    }
    void select() {
        Async::spawn(Async::MainActor::executor(), [this] { return model->refresh(); });
        run();
        Async::spawn(Async::MainActor::executor(),
                     [this] { return model->select(PreviewMeetingReader::sampleDetail().id); });
        run();
        ASSERT_TRUE(model->detailState().detail.has_value());
    }
    bool shows(const std::string& text) {
        const auto tree = Testing::settled(*host);
        return tree.find([&](const UI::LaidOutNode& n) { return n.text == text; }) != nullptr;
    }
    void press(UI::Key key) {
        host->keyPressed({key, "", 0});
        Testing::settled(*host);
        run();
    }
};

TEST(MeetingsConfirms, ItemDeleteAndDeleteAllReachTheModelOnlyWhenConfirmed) {
    Harness h;
    h.select();
    const auto detail = *h.model->detailState().detail;
    ASSERT_FALSE(detail.actionItems.empty());
    const std::string itemId = detail.actionItems[0].id;

    h.state->setPendingItemDeleteId(itemId);
    EXPECT_TRUE(h.shows(Strings::localized({"actionItems.delete.confirm.title"})));
    h.press(UI::Key::enter);
    EXPECT_EQ(h.state->pendingItemDeleteId(), std::nullopt);
    EXPECT_FALSE(h.shows(Strings::localized({"actionItems.delete.confirm.title"})));
    EXPECT_EQ(h.reader->log, std::vector<std::string>{"item " + itemId});

    // A count of 0 still words the message; cancelling deletes nothing.
    h.state->setDeleteAllCandidate(MeetingDeleteAllCandidate{0});
    EXPECT_TRUE(h.shows(
        Strings::localized({"meetings.detail.actionItems.deleteAll.confirm.body %lld", {"0"}})));
    h.press(UI::Key::escape);
    EXPECT_EQ(h.state->deleteAllCandidate(), std::nullopt);
    EXPECT_EQ(h.reader->log.size(), 1u);

    h.state->setDeleteAllCandidate(MeetingDeleteAllCandidate{3});
    EXPECT_TRUE(h.shows(
        Strings::localized({"meetings.detail.actionItems.deleteAll.confirm.body %lld", {"3"}})));
    h.press(UI::Key::enter);
    EXPECT_EQ(h.state->deleteAllCandidate(), std::nullopt);
    EXPECT_EQ(h.reader->log.back(), "all " + detail.id);
}

TEST(MeetingsConfirms, MeetingWithoutItemsOffersNoChoiceAndDeletesWithTheCurrentChoice) {
    Harness h;
    const std::string id = PreviewMeetingReader::sampleList()[0].id;
    h.state->setDeleteChoice(DeleteActionItemsChoice::keep);
    h.state->setDeleteCandidate(MeetingDeleteCandidate{id, 0});
    const auto tree = Testing::settled(*h.host);
    ASSERT_NE(tree.findTag("deleteMeetingConfirm"), nullptr);
    EXPECT_EQ(tree.findTag("deleteChoicePrompt"), nullptr);
    h.press(UI::Key::enter);
    EXPECT_EQ(h.state->deleteCandidate(), std::nullopt);
    EXPECT_EQ(h.reader->log, std::vector<std::string>{"meeting " + id + " keep"});

    // Discard chosen and then cancelled: nothing is deleted and the choice stays until reset.
    h.state->setDeleteChoice(DeleteActionItemsChoice::discard);
    h.state->setDeleteCandidate(MeetingDeleteCandidate{id, 2});
    EXPECT_NE(Testing::settled(*h.host).findTag("deleteChoicePrompt"), nullptr);
    h.press(UI::Key::escape);
    EXPECT_EQ(h.state->deleteCandidate(), std::nullopt);
    EXPECT_EQ(h.state->deleteChoice(), DeleteActionItemsChoice::discard);
    EXPECT_EQ(h.reader->log.size(), 1u);
}

TEST(MeetingsConfirms, RegenerateNeedsASelectionAndARewrite) {
    {
        SCOPED_TRACE("nothing selected: the confirm just closes");
        Harness h;
        h.state->setRegenerateConfirmShown(true);
        EXPECT_TRUE(h.shows(Strings::localized({"meetings.detail.regenerate.confirm.title"})));
        h.press(UI::Key::enter);
        EXPECT_FALSE(h.state->regenerateConfirmShown());
        EXPECT_TRUE(h.regenerated.empty());
        EXPECT_EQ(h.state->summaryGen(), SummaryGenState::idle());
    }
    {
        SCOPED_TRACE("no rewrite offered: the confirm just closes");
        Harness h(false);
        h.select();
        h.state->setRegenerateConfirmShown(true);
        h.press(UI::Key::enter);
        EXPECT_FALSE(h.state->regenerateConfirmShown());
        EXPECT_EQ(h.state->summaryGen(), SummaryGenState::idle());
    }
    {
        SCOPED_TRACE("a rewrite without outcome ends the run");
        Harness h;
        h.select();
        h.state->setRegenerateConfirmShown(true);
        h.press(UI::Key::enter);
        EXPECT_FALSE(h.state->regenerateConfirmShown());
        EXPECT_EQ(h.regenerated, std::vector<std::string>{PreviewMeetingReader::sampleDetail().id});
        EXPECT_EQ(h.state->summaryGen(), SummaryGenState::idle());
    }
}

TEST(DeleteMeetingConfirmPresentation, ConfirmReportsOnceBeforeTheCandidateClears) {
    std::optional<int> candidate = 7;
    DeleteActionItemsChoice choice = DeleteActionItemsChoice::discard;
    std::vector<std::string> calls;
    auto host = Testing::host(
        tembraModalHost(applyTheme(
            UI::View(DeleteMeetingConfirmPresentation<int>(
                UI::Fill(UI::Color{}),
                UI::Binding<std::optional<int>>{[&] { return candidate; },
                                                [&](std::optional<int> v) { candidate = v; }},
                UI::Binding<DeleteActionItemsChoice>{
                    [&] { return choice; }, [&](DeleteActionItemsChoice v) { choice = v; }},
                [](const int&) { return std::int64_t{1}; },
                [&](const int& c, bool keep) {
                    calls.push_back(std::to_string(c) + (keep ? " keep" : " discard") +
                                    (candidate ? " while set" : " after clear"));
                })),
            Theme::light())),
        {800, 600});
    ASSERT_NE(Testing::settled(*host).findTag("deleteMeetingConfirm"), nullptr);
    host->keyPressed({UI::Key::enter, "", 0});
    Testing::settled(*host);
    EXPECT_EQ(calls, std::vector<std::string>{"7 discard while set"});
    EXPECT_EQ(candidate, std::nullopt);
}

}  // namespace meetings_confirms_test
