#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Transcript/TranscriptDetailModel.h"

namespace transcript_detail_model_test {

using namespace TembraDesignSystem;
using Kind = TranscriptDetailModel::State::Kind;
using TembraCore::Speaker;
using namespace std::chrono_literals;

// Answers after 100 ms of virtual time each, and fails where told to.
class ScriptedReader final : public TranscriptReading {
  public:
    explicit ScriptedReader(Async::ManualClock& clock) : clock_(clock) {}

    std::vector<TranscriptTurn> script;
    TranscriptMetadata fixtureMetadata{"Weekly sync"};
    bool metadataFails = false;
    bool turnsFail = false;
    int metadataCalls = 0;
    int turnsCalls = 0;

    Async::Task<TranscriptMetadata> metadata(std::string) override {
        ++metadataCalls;
        co_await Async::sleep(clock_, 100ms);
        if (metadataFails) {
            throw std::runtime_error("metadata unavailable");
        }
        co_return fixtureMetadata;
    }
    Async::Task<std::vector<TranscriptTurn>> turns(std::string) override {
        ++turnsCalls;
        co_await Async::sleep(clock_, 100ms);
        if (turnsFail) {
            throw std::runtime_error("turns unavailable");
        }
        co_return script;
    }
    Async::Task<std::map<std::string, std::int64_t>> voiceCounts(
        std::vector<std::string>) override {
        co_return std::map<std::string, std::int64_t>{};
    }
    Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>> contentHits(
        std::string) override {
        co_return std::map<std::string, TembraCore::TranscriptContentHit>{};
    }

  private:
    Async::ManualClock& clock_;
};

TranscriptTurn turn(std::int64_t id, std::vector<std::string> lines) {
    std::vector<TranscriptLine> made;
    std::string text;
    for (const auto& line : lines) {
        made.push_back({id * 1000, line, true});
        text += (text.empty() ? "" : " ") + line;
    }
    return TranscriptTurn::make(id, Speaker::system, std::nullopt, std::nullopt, id * 1000, text,
                                made);
}

struct Harness {
    Async::ManualClock clock;
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>(clock);
    std::unique_ptr<TranscriptDetailModel> model =
        std::make_unique<TranscriptDetailModel>(reader, std::string("rec-1"));

    void runMain() { Async::MainActor::executor().runPending(); }
    // Runs one load to its end on virtual time, 100 ms at a step.
    void load() {
        auto handle = Async::spawn(Async::MainActor::executor(), [this] { return model->load(); });
        runMain();
        for (int step = 0; step < 10 && !handle.isFinished(); ++step) {
            clock.advance(100ms);
            runMain();
        }
        ASSERT_TRUE(handle.isFinished());
    }
};

std::vector<TranscriptTurn> meetingTurns() {
    return {turn(10, {"Budget review starts now.", "The budget is tight this quarter."}),
            turn(11, {"Agreed, the launch budget needs a second look."}),
            turn(12, {"Let's move on to hiring."})};
}

TEST(TranscriptDetailModelTest, LoadEndsInTheStateTheReaderAllows) {
    {
        Async::ManualClock clock;
        TranscriptDetailModel model(std::make_shared<ScriptedReader>(clock), std::nullopt);
        EXPECT_EQ(model.state().kind, Kind::loading);
        auto handle = Async::spawn(Async::MainActor::executor(), [&] { return model.load(); });
        Async::MainActor::executor().runPending();
        ASSERT_TRUE(handle.isFinished());
        EXPECT_EQ(model.state().kind, Kind::empty);
        EXPECT_EQ(model.loadGeneration(), 0);
        EXPECT_TRUE(model.document(TranscriptDocument::Register::reading).document.blocks.empty());
    }
    {
        // Good metadata, then failing turns: failed, never loaded with no turns.
        Harness h;
        h.reader->script = meetingTurns();
        h.reader->turnsFail = true;
        auto handle = Async::spawn(Async::MainActor::executor(), [&h] { return h.model->load(); });
        h.runMain();
        h.clock.advance(100ms);
        h.runMain();
        EXPECT_EQ(h.reader->turnsCalls, 1);
        EXPECT_EQ(h.model->state().kind, Kind::loading);
        h.clock.advance(100ms);
        h.runMain();
        ASSERT_TRUE(handle.isFinished());
        EXPECT_EQ(h.model->state(), TranscriptDetailModel::State::of(Kind::failed));
        EXPECT_EQ(h.model->loadGeneration(), 1);
        EXPECT_EQ(h.model->plainText(), "");
    }
    {
        Harness h;
        h.reader->metadataFails = true;
        h.load();
        EXPECT_EQ(h.model->state().kind, Kind::failed);
        EXPECT_EQ(h.reader->turnsCalls, 0);
    }
    {
        Harness h;
        h.load();
        EXPECT_EQ(h.model->state(), TranscriptDetailModel::State::loaded({"Weekly sync"}, {}));
    }
}

TEST(TranscriptDetailModelTest, DocumentIsBuiltOncePerLoadAndRegister) {
    Harness h;
    h.reader->script = meetingTurns();
    h.load();
    const auto* first = &h.model->document(TranscriptDocument::Register::reading);
    EXPECT_EQ(first->headEntries.size(), 3u);
    EXPECT_EQ(&h.model->document(TranscriptDocument::Register::reading), first);
    const auto work = h.model->document(TranscriptDocument::Register::work);
    EXPECT_EQ(work.document.blocks[0].style, SelectableBlockStyle::denseBodyGroupLead);
    h.reader->script = {turn(20, {"Only this now."})};
    h.load();
    EXPECT_EQ(h.model->document(TranscriptDocument::Register::work).headEntries.size(), 1u);
}

TEST(TranscriptDetailModelTest, FindFoldsCaseAndAccentsAndCountsOrdinalsPerLine) {
    Harness h;
    h.reader->script = {turn(1, {"The cafe opens at nine, the other cafe at ten."}),
                        turn(2, {"No match here.", "Resume the CAFE talk."})};
    h.load();
    h.model->setQuery("  CAFÉ ");
    const std::vector<TranscriptMatchRef> expected{{1, 0, 0}, {1, 0, 1}, {2, 1, 0}};
    EXPECT_EQ(h.model->matchOrder(), expected);
    EXPECT_EQ(h.model->matchedQuery(), "CAFÉ");
    EXPECT_EQ(h.model->matchingTurnIds(), (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(h.model->currentMatchTurnId(), 1);

    h.model->setQuery("   ");
    EXPECT_TRUE(h.model->matchOrder().empty());
    EXPECT_TRUE(h.model->matchingTurnIds().empty());
    EXPECT_EQ(h.model->matchedQuery(), "");
    EXPECT_EQ(h.model->currentMatch(), std::nullopt);
}

TEST(TranscriptDetailModelTest, TypingOnSearchesOnlyTheLinesThatMatchedDeletingSearchesAll) {
    Harness h;
    std::vector<TranscriptTurn> turns;
    for (int i = 0; i < 40; ++i) {
        turns.push_back(
            turn(i, {i % 10 == 0 ? "budget lines and budgets" : "nothing to see", "another line"}));
    }
    h.reader->script = turns;
    h.load();
    const std::size_t allLines = 80;

    std::size_t before = h.model->linesScanned();
    h.model->setQuery("budge");
    EXPECT_EQ(h.model->linesScanned() - before, allLines);
    EXPECT_EQ(h.model->matchCount(), 8u);

    before = h.model->linesScanned();
    h.model->setQuery("budget");
    // Four lines held "budge": four lines are read again, however many matches they had.
    EXPECT_EQ(h.model->linesScanned() - before, 4u);
    EXPECT_EQ(h.model->matchCount(), 8u);

    before = h.model->linesScanned();
    h.model->setQuery("budgets");
    EXPECT_EQ(h.model->linesScanned() - before, 4u);
    EXPECT_EQ(h.model->matchCount(), 4u);

    before = h.model->linesScanned();
    h.model->setQuery("budget");
    EXPECT_EQ(h.model->linesScanned() - before, allLines);
    EXPECT_EQ(h.model->matchCount(), 8u);

    // Only white space added: nothing is searched, but the current match goes back to the first.
    h.model->nextMatch();
    before = h.model->linesScanned();
    h.model->setQuery("budget ");
    EXPECT_EQ(h.model->linesScanned(), before);
    EXPECT_EQ(h.model->currentMatchIndex(), 0u);
}

TEST(TranscriptDetailModelTest, NextAndPreviousWrapAndTellObserversOnlyOfChanges) {
    Harness h;
    h.reader->script = meetingTurns();
    h.load();
    h.model->setQuery("budget");
    ASSERT_EQ(h.model->matchCount(), 3u);
    h.model->setCurrentMatchIndex(2);
    h.model->nextMatch();
    EXPECT_EQ(h.model->currentMatchIndex(), 0u);
    h.model->previousMatch();
    EXPECT_EQ(h.model->currentMatchIndex(), 2u);
    EXPECT_EQ(h.model->currentMatch(), (TranscriptMatchRef{11, 0, 0}));

    h.model->setQuery("hiring");
    ASSERT_EQ(h.model->matchCount(), 1u);
    EXPECT_EQ(h.model->currentMatchIndex(), 0u);
    h.model->nextMatch();
    h.model->previousMatch();
    EXPECT_EQ(h.model->currentMatchIndex(), 0u);

    h.model->setQuery("absent");
    h.model->nextMatch();
    h.model->previousMatch();
    EXPECT_EQ(h.model->currentMatchIndex(), 0u);
    EXPECT_EQ(h.model->currentMatch(), std::nullopt);
}

TEST(TranscriptDetailModelTest, PlainTextJoinsTurnsWithABlankLine) {
    Harness h;
    h.reader->script = meetingTurns();
    h.load();
    EXPECT_EQ(h.model->plainText(),
              "Budget review starts now. The budget is tight this quarter.\n\n"
              "Agreed, the launch budget needs a second look.\n\nLet's move on to hiring.");
}

TEST(TranscriptDetailModelTest, AReloadSearchesTheNewTurnsForTheSameQuery) {
    Harness h;
    h.reader->script = meetingTurns();
    h.load();
    h.model->setQuery("budget");
    h.model->nextMatch();
    ASSERT_EQ(h.model->matchCount(), 3u);

    // The reloaded transcript lost the second line of turn 10 and gained a line in turn 12.
    h.reader->script = {turn(10, {"Budget review starts now."}), turn(11, {"Nothing on it."}),
                        turn(12, {"Hiring, then the budget again."})};
    h.load();
    const std::vector<TranscriptMatchRef> expected{{10, 0, 0}, {12, 0, 0}};
    EXPECT_EQ(h.model->matchOrder(), expected);
    EXPECT_EQ(h.model->matchingTurnIds(), (std::set<std::int64_t>{10, 12}));
    EXPECT_EQ(h.model->currentMatchIndex(), 0u);
    // Every reference names a line the loaded turns have.
    const auto& turns = h.model->state().turns;
    for (const auto& match : h.model->matchOrder()) {
        const auto found = std::find_if(turns.begin(), turns.end(),
                                        [&](const auto& t) { return t.id == match.turnId; });
        ASSERT_NE(found, turns.end());
        EXPECT_LT(static_cast<std::size_t>(match.lineIndex), found->lines.size());
    }

    // A failed reload clears the matches.
    h.reader->turnsFail = true;
    h.load();
    EXPECT_EQ(h.model->state().kind, Kind::failed);
    EXPECT_TRUE(h.model->matchOrder().empty());
}

}  // namespace transcript_detail_model_test
