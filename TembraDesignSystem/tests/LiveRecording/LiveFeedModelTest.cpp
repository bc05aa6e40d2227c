#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Async/Executor.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"

namespace TembraDesignSystem::live_feed_model_test {

using TembraCore::FeedRow;
using TembraCore::Speaker;
using Outcome = TembraCore::SubSpeakerUpdate::Outcome;

void runMain() {
    Async::MainActor::executor().runPending();
}

// A model reading a stream the test writes to.
struct Fed {
    std::shared_ptr<LiveFeedModel> model =
        std::make_shared<LiveFeedModel>(std::nullopt, std::nullopt);
    Async::Channel<FeedRow> stream;

    Fed() { model->subscribe(stream); }
    void push(FeedRow row) {
        const auto before = model->rows.peek().size();
        stream.yield(std::move(row));
        Async::MainActor::executor().runUntil([&] { return model->rows.peek().size() > before; });
    }
};

FeedRow farRow(std::int64_t sequence, std::string text, std::int64_t startMs,
               std::optional<std::string> label = std::nullopt, bool pending = true) {
    return FeedRow(sequence, std::move(text), Speaker::system, std::move(label), pending, startMs,
                   startMs + 900);
}

TEST(LiveFeedModel, RowsStreamInAndTheFirstEndsTheWait) {
    Fed fed;
    EXPECT_TRUE(fed.model->isAwaitingNextSegment.peek());
    EXPECT_TRUE(fed.model->turns.peek().empty());
    fed.push(FeedRow(1, "Hello there.", Speaker::mic, std::nullopt, false, 0, 900));
    EXPECT_FALSE(fed.model->isAwaitingNextSegment.peek());
    ASSERT_EQ(fed.model->turns.peek().size(), 1u);
    EXPECT_EQ(fed.model->turns.peek()[0].lines[0].text, "Hello there.");
    EXPECT_EQ(fed.model->fold().anonymousGapMs, 6000);
}

TEST(LiveFeedModel, LateDiarizationResults) {
    Fed fed;
    // Two early updates for a row not here yet: the later one wins when the row arrives.
    fed.model->applySubSpeakerUpdate(3, Outcome::resolved("A"));
    fed.model->applySubSpeakerUpdate(3, Outcome::resolved("B"));
    EXPECT_EQ(fed.model->earlyUpdates.peek().size(), 1u);
    EXPECT_TRUE(fed.model->rows.peek().empty());

    // A pending row and a settled unattributed one are two turns until an unresolved outcome
    // clears the pending flag: then the first joins its neighbour.
    fed.push(farRow(1, "First.", 0));
    fed.push(farRow(2, "Second.", 1000, std::nullopt, false));
    ASSERT_EQ(fed.model->turns.peek().size(), 2u);
    fed.model->applySubSpeakerUpdate(1, Outcome::unresolved());
    EXPECT_FALSE(fed.model->rows.peek()[0].subSpeakerId);
    EXPECT_FALSE(fed.model->rows.peek()[0].subSpeakerPending);
    ASSERT_EQ(fed.model->turns.peek().size(), 1u);
    EXPECT_EQ(fed.model->turns.peek()[0].sequences(), (std::vector<std::int64_t>{1, 2}));

    fed.push(farRow(3, "Third.", 2000));
    EXPECT_EQ(fed.model->rows.peek()[2].subSpeakerId, "B");
    EXPECT_FALSE(fed.model->rows.peek()[2].subSpeakerPending);
    EXPECT_TRUE(fed.model->earlyUpdates.peek().empty());
    EXPECT_EQ(fed.model->turns.peek().size(), 2u);

    // A labelled row ignores updates; not even the turns are written again.
    const auto turnWrites = fed.model->turns.changeCount();
    const auto rowWrites = fed.model->rows.changeCount();
    fed.model->applySubSpeakerUpdate(3, Outcome::resolved("C"));
    EXPECT_EQ(fed.model->rows.peek()[2].subSpeakerId, "B");
    EXPECT_EQ(fed.model->turns.changeCount(), turnWrites);
    EXPECT_EQ(fed.model->rows.changeCount(), rowWrites);

    // Reassigning with no label removes it: the three rows are one unattributed turn.
    fed.model->reassign({3}, std::nullopt);
    EXPECT_FALSE(fed.model->rows.peek()[2].subSpeakerId);
    ASSERT_EQ(fed.model->turns.peek().size(), 1u);
    EXPECT_EQ(fed.model->turns.peek()[0].sequences(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(LiveFeedModel, ReassignRelabelsEitherChannelAndRenumbers) {
    Fed fed;
    fed.push(farRow(1, "One.", 0, "spk1", false));
    fed.push(farRow(2, "Two.", 1000, "spk2", false));
    fed.push(FeedRow(3, "Mine.", Speaker::mic, std::nullopt, false, 2000, 2900));
    fed.model->reassign({1, 3}, "spk2");
    const auto& rows = fed.model->rows.peek();
    EXPECT_EQ(rows[0].subSpeakerId, "spk2");
    EXPECT_EQ(rows[2].subSpeakerId, "spk2");
    ASSERT_EQ(fed.model->turns.peek().size(), 2u);
    EXPECT_EQ(fed.model->turns.peek()[0].subSpeakerOrdinal, 1);

    // Sequences no row has leave the rows as they are.
    const auto before = fed.model->rows.peek();
    fed.model->reassign({42}, "spk9");
    EXPECT_EQ(fed.model->rows.peek(), before);
}

TEST(LiveFeedModel, StopKeepsTheTranscriptAndANewSubscriptionEndsTheOld) {
    Fed fed;
    fed.push(FeedRow(1, "Kept.", Speaker::mic, std::nullopt, false, 0, 900));
    fed.model->applySubSpeakerUpdate(9, Outcome::resolved("A"));
    fed.model->stop();
    EXPECT_FALSE(fed.model->isSubscribed());
    EXPECT_TRUE(fed.model->earlyUpdates.peek().empty());
    EXPECT_EQ(fed.model->rows.peek().size(), 1u);
    EXPECT_EQ(fed.model->turns.peek().size(), 1u);

    Async::Channel<FeedRow> second;
    fed.model->subscribe(second);
    EXPECT_TRUE(fed.model->rows.peek().empty());
    EXPECT_TRUE(fed.model->turns.peek().empty());
    EXPECT_FALSE(fed.model->isAwaitingNextSegment.peek());

    Async::Channel<FeedRow> third;
    fed.model->subscribe(third);
    second.yield(FeedRow(5, "Stale.", Speaker::mic, std::nullopt, false, 0, 100));
    third.yield(FeedRow(1, "Fresh.", Speaker::mic, std::nullopt, false, 0, 100));
    Async::MainActor::executor().runUntil([&] { return !fed.model->rows.peek().empty(); });
    runMain();
    ASSERT_EQ(fed.model->rows.peek().size(), 1u);
    EXPECT_EQ(fed.model->rows.peek()[0].text, "Fresh.");

    // The producer finishing the stream ends the wait of a model that never got a row.
    const auto idle = std::make_shared<LiveFeedModel>(std::nullopt, std::nullopt);
    Async::Channel<FeedRow> empty;
    idle->subscribe(empty);
    empty.finish();
    Async::MainActor::executor().runUntil([&] { return !idle->isAwaitingNextSegment.peek(); });
    EXPECT_TRUE(idle->isSubscribed());
}

TEST(LiveFeedModel, AReleasedModelEndsItsReadingQuietly) {
    Async::Channel<FeedRow> stream;
    std::weak_ptr<LiveFeedModel> weak;
    {
        auto model = std::make_shared<LiveFeedModel>(std::nullopt, std::nullopt);
        weak = model;
        model->subscribe(stream);
    }
    EXPECT_TRUE(weak.expired());
    stream.yield(FeedRow(1, "Nobody reads this.", Speaker::mic, std::nullopt, false, 0, 100));
    runMain();
}

TEST(LiveFeedModel, StreamedTurnsEqualAFoldOfTheRowsAndABlankRowNotifiesNobody) {
    Fed fed;
    const std::vector<FeedRow> meeting = {
        FeedRow(1, "Morning. Let us start with", Speaker::mic, std::nullopt, false, 0, 3000),
        FeedRow(2, "the budget.", Speaker::mic, std::nullopt, false, 3500, 5000),
        FeedRow(3, "Sure.", Speaker::system, std::nullopt, true, 5200, 6000),
        FeedRow(4, "I have numbers", Speaker::system, "spk1", false, 6100, 8000),
        FeedRow(5, "that look fine.", Speaker::system, "spk1", false, 8400, 9500),
        FeedRow(6, "Noted.", Speaker::system, std::nullopt, false, 20000, 21000),
        FeedRow(7, "Thanks.", Speaker::system, std::nullopt, false, 27001, 28000),
    };
    for (const auto& row : meeting) {
        fed.push(row);
        const std::vector<FeedRow> sofar(meeting.begin(), meeting.begin() + row.sequence);
        EXPECT_EQ(fed.model->turns.peek(),
                  FeedGrouping::turns(sofar, FeedGrouping::liveAnonymousGapMs))
            << row.sequence;
    }
    const auto writes = fed.model->turns.changeCount();
    fed.push(FeedRow(8, "  ", Speaker::system, "spk2", false, 28000, 28500));
    EXPECT_EQ(fed.model->turns.changeCount(), writes);
}

TEST(LiveFeedModel, ReplaceRowsRefoldsAndSetsTheWait) {
    const auto model = std::make_shared<LiveFeedModel>(1, "Ana");
    model->replaceRows({FeedRow(1, "One.", Speaker::mic, std::nullopt, false, 0, 900),
                        FeedRow(2, "Two.", Speaker::system, "A", false, 1000, 1900)},
                       true);
    EXPECT_EQ(model->turns.peek().size(), 2u);
    EXPECT_TRUE(model->isAwaitingNextSegment.peek());
    EXPECT_EQ(model->otherAttendeeCount(), 1);
    EXPECT_EQ(model->otherAttendeeName(), "Ana");
}

}  // namespace TembraDesignSystem::live_feed_model_test
