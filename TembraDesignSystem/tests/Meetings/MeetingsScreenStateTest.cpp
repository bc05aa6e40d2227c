#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Summaries/SummaryOutcome.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingsScreenState.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Transcript/TranscriptDetailModel.h"

namespace meetings_screen_state_test {

using namespace TembraDesignSystem;
using namespace std::chrono_literals;
using TembraCore::SummaryOutcome;

// The preview meetings, each read taking 100 ms of virtual time and counted.
class CountingReader final : public PreviewMeetingReader {
  public:
    explicit CountingReader(Async::ManualClock& clock)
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
        co_await Async::sleep(clock_, 100ms);
        MeetingDetail found = detailValue;
        found.id = id;
        co_return found;
    }

  private:
    Async::ManualClock& clock_;
};

// A transcript port that answers at once with nothing.
class EmptyTranscripts final : public TranscriptReading {
  public:
    int metadataCalls = 0;
    Async::Task<TranscriptMetadata> metadata(std::string) override {
        ++metadataCalls;
        co_return TranscriptMetadata{};
    }
    Async::Task<std::vector<TranscriptTurn>> turns(std::string) override {
        co_return std::vector<TranscriptTurn>{};
    }
    Async::Task<std::map<std::string, std::int64_t>> voiceCounts(
        std::vector<std::string>) override {
        co_return std::map<std::string, std::int64_t>{};
    }
    Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>> contentHits(
        std::string) override {
        co_return std::map<std::string, TembraCore::TranscriptContentHit>{};
    }
};

// A summary run whose answer the test gives when it chooses.
struct PendingRun {
    std::optional<SummaryOutcome> outcome;
    std::vector<std::string> calls;
    Async::ManualClock* clock = nullptr;

    MeetingsScreenState::Generate generate() {
        return [this](std::string id) -> Async::Task<SummaryOutcome> {
            calls.push_back(id);
            while (!outcome)
                co_await Async::sleep(*clock, 10ms);
            co_return *outcome;
        };
    }
};

struct Harness {
    Async::ManualClock clock;
    std::shared_ptr<CountingReader> reader = std::make_shared<CountingReader>(clock);
    std::shared_ptr<EmptyTranscripts> transcripts = std::make_shared<EmptyTranscripts>();
    std::shared_ptr<MeetingListModel> model;
    std::shared_ptr<MeetingsScreenState> state;

    Harness() {
        model = MeetingListModel::make(
            reader, nullptr, nullptr, 250ms, {}, LocalizedCalendar::inTimeZone("UTC"),
            [] { return std::int64_t{0}; }, &clock);
        state = MeetingsScreenState::make(model, transcripts);
    }
    void run() { Async::MainActor::executor().runPending(); }
    // Runs virtual time on until nothing is left asleep (at most 10 s).
    void settle() {
        run();
        for (int step = 0; step < 200 && clock.pendingTimers() > 0; ++step) {
            clock.advance(50ms);
            run();
        }
    }
    void load() {
        Async::spawn(Async::MainActor::executor(), [this] { return model->refresh(); });
        settle();
    }
    void select(const std::string& id) {
        Async::spawn(Async::MainActor::executor(), [this, id] { return model->select(id); });
        settle();
        state->selectionChanged(model->selectedId());
    }
    std::string id(std::size_t row) const { return PreviewMeetingReader::sampleList()[row].id; }
};

TEST(MeetingsScreenEscape, ClosesGlanceFindInformationAndListInThatOrder) {
    Harness h;
    h.state->setListPlacement(UtilityPanelPlacement::floating);
    h.state->setListOverlayOpen(true);
    h.state->setInfoOpen(true);
    h.state->setFindOpen(true);
    h.state->setGlancePersonId("person-1");

    std::vector<MeetingEscAction> closed;
    while (const auto action = h.state->escAction()) {
        closed.push_back(*action);
        h.state->performEscAction(*action);
        ASSERT_LE(closed.size(), 4u);
    }
    EXPECT_EQ(closed, (std::vector<MeetingEscAction>{
                          MeetingEscAction::closePersonGlance, MeetingEscAction::closeFind,
                          MeetingEscAction::closeInfo, MeetingEscAction::closeListOverlay}));
    EXPECT_FALSE(h.state->glancePersonId() || h.state->findOpen() || h.state->infoOpen() ||
                 h.state->listOverlayOpen());
}

TEST(MeetingsScreenEscape, ADockedInformationPanelStaysOpen) {
    Harness h;
    h.state->setInfoOpen(true);
    h.state->setInfoPlacement(UtilityPanelPlacement::docked);
    EXPECT_EQ(h.state->escAction(), std::nullopt);
}

TEST(MeetingsScreenLayoutState, DockingClosesTheFloatingList) {
    Harness h;
    h.state->setListPlacement(UtilityPanelPlacement::floating);
    h.state->setListOverlayOpen(true);
    h.state->setListPlacement(UtilityPanelPlacement::floating);
    EXPECT_TRUE(h.state->listOverlayOpen());
    h.state->setListPlacement(UtilityPanelPlacement::docked);
    EXPECT_FALSE(h.state->listOverlayOpen());
}

TEST(MeetingsScreenSelection, ANewMeetingResetsTheTransientSurfacesAndLoadsItsTranscript) {
    Harness h;
    h.load();
    h.state->setListPlacement(UtilityPanelPlacement::floating);
    h.state->setListOverlayOpen(true);
    h.state->setSeg(MeetingSegment::transcript);
    h.state->setFindOpen(true);
    h.state->setComposingItem(true);

    h.select(h.id(1));
    EXPECT_EQ(h.state->seg(), MeetingSegment::overview);
    EXPECT_FALSE(h.state->findOpen());
    EXPECT_FALSE(h.state->listOverlayOpen());
    EXPECT_FALSE(h.state->composingItem());
    ASSERT_NE(h.state->transcriptModel(), nullptr);
    h.settle();
    EXPECT_EQ(h.transcripts->metadataCalls, 1);
    EXPECT_EQ(h.state->transcriptModel()->state().kind, TranscriptDetailModel::State::Kind::loaded);

    // The actions segment survives a new selection; only the transcript falls back.
    h.state->setSeg(MeetingSegment::actions);
    h.select(h.id(2));
    EXPECT_EQ(h.state->seg(), MeetingSegment::actions);

    h.state->selectionChanged(std::nullopt);
    EXPECT_EQ(h.state->transcriptModel(), nullptr);
}

TEST(MeetingsScreenSelection, WithoutATranscriptPortThereIsNoTranscriptModel) {
    Harness h;
    h.state = MeetingsScreenState::make(h.model, nullptr);
    h.load();
    h.select(h.id(0));
    EXPECT_EQ(h.state->transcriptModel(), nullptr);
    EXPECT_EQ(h.state->transcriptAssignment(), nullptr);
}

TEST(MeetingsScreenSelection, ArrowsStepThroughTheListWithoutWrapping) {
    Harness h;
    h.load();
    // From no selection, up takes the last row and down the first.
    h.state->stepSelection(-1);
    h.settle();
    EXPECT_EQ(h.model->selectedId(), h.id(2));
    h.state->stepSelection(1);
    h.settle();
    EXPECT_EQ(h.model->selectedId(), h.id(2));
    h.state->stepSelection(-1);
    h.settle();
    EXPECT_EQ(h.model->selectedId(), h.id(1));

    h.select(h.id(0));
    const int reads = h.reader->detailCalls;
    h.state->stepSelection(-1);  // the first row keeps its place and starts no selection
    h.settle();
    EXPECT_EQ(h.model->selectedId(), h.id(0));
    EXPECT_EQ(h.reader->detailCalls, reads);
}

TEST(MeetingsScreenSummaryRuns, AnOutcomeSettlesTheStateForItsMeetingWhateverIsSelected) {
    Harness h;
    h.load();
    h.select(h.id(0));
    PendingRun run{.clock = &h.clock};
    h.state->generateSummary(h.id(0), run.generate());
    EXPECT_EQ(h.state->summaryGen(), SummaryGenState::generating(h.id(0)));

    // Selecting the same meeting keeps the run; another meeting forgets it.
    h.state->selectionChanged(h.id(0));
    EXPECT_EQ(h.state->summaryGen(), SummaryGenState::generating(h.id(0)));
    h.select(h.id(1));
    EXPECT_EQ(h.state->summaryGen(), SummaryGenState::idle());

    // The first meeting's failure still lands, naming that meeting.
    const TembraCore::SummaryError error{TembraCore::SummaryError::Cause::tooLong, false};
    run.outcome = SummaryOutcome::failed(error);
    h.settle();
    EXPECT_EQ(h.state->summaryGen(),
              SummaryGenState::failed(h.id(0), SummaryFailureDisplay(error)));
}

TEST(MeetingsScreenSummaryRuns, CompletedReloadsTheDetailOnlyWhileItsMeetingIsSelected) {
    struct Case {
        const char* name;
        SummaryOutcome outcome;
        bool staysSelected;
        SummaryGenState::Kind expected;
        int detailReloads;
    };
    const std::vector<Case> cases = {
        {"completed, selected", SummaryOutcome::completed("x"), true, SummaryGenState::Kind::idle,
         1},
        {"completed, moved on", SummaryOutcome::completed("x"), false, SummaryGenState::Kind::idle,
         0},
        {"unavailable, selected", SummaryOutcome::unavailable(TembraCore::UnavailableReason::noKey),
         true, SummaryGenState::Kind::idle, 1},
        {"cap reached", SummaryOutcome::capReached(), true, SummaryGenState::Kind::capReached, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.load();
        h.select(h.id(0));
        PendingRun run{.clock = &h.clock};
        h.state->generateSummary(h.id(0), run.generate());
        if (!c.staysSelected)
            h.select(h.id(1));
        const int before = h.reader->detailCalls;
        run.outcome = c.outcome;
        h.settle();
        EXPECT_EQ(h.state->summaryGen().kind, c.expected);
        EXPECT_EQ(h.reader->detailCalls - before, c.detailReloads);
    }
}

TEST(MeetingsScreenSummaryRuns, ARefusedConsentIsARecoverableFailureWithoutARun) {
    Harness h;
    PendingRun run{.clock = &h.clock};
    h.state->grantConsentAndGenerate(
        "m-1", [](std::string) -> Async::Task<bool> { co_return false; }, run.generate());
    h.settle();
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(h.state->summaryGen(),
              SummaryGenState::failed("m-1", SummaryFailureDisplay(true, false, false, false)));
}

TEST(MeetingsScreenItemRuns, OneExtractionAtATimeAndNothingFoundRaisesTheNotice) {
    for (const std::int64_t created : {std::int64_t{0}, std::int64_t{3}}) {
        SCOPED_TRACE(created);
        Harness h;
        h.load();
        h.select(h.id(0));
        int calls = 0;
        auto extract = [&calls, &h,
                        created](std::string) -> Async::Task<std::optional<std::int64_t>> {
            ++calls;
            co_await Async::sleep(h.clock, 100ms);
            co_return created;
        };
        h.state->createActionItems(h.id(0), extract);
        h.state->createActionItems(h.id(0), extract);
        EXPECT_TRUE(h.state->createItemsInFlight());
        h.settle();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(h.state->createItemsInFlight());
        EXPECT_EQ(h.state->createItemsNoneFound(), created == 0);
    }
}

}  // namespace meetings_screen_state_test
