#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraDesignSystem::live_interim_model_test {

using std::chrono::milliseconds;
using TembraCore::Speaker;

// A model on virtual time: the test moves the clock, the main actor runs what became due.
struct Rig {
    Async::ManualClock clock;
    std::shared_ptr<LiveInterimModel> model = std::make_shared<LiveInterimModel>(
        [this] { return std::chrono::duration_cast<milliseconds>(clock.now()).count(); }, clock);

    void at(std::int64_t ms) {
        clock.advanceTo(milliseconds(ms));
        Async::MainActor::executor().runPending();
    }
    void showMic(std::string text, std::int64_t edgeMs = 5000) {
        model->show(InterimLine(Speaker::mic, std::nullopt, false, std::move(text), "", edgeMs));
    }
    bool hasMic() const { return model->interim.peek().contains(Speaker::mic); }
    // Bleed reported; runs the main actor so a waiting retraction is asleep on the clock.
    void bleed() {
        model->retractMic();
        Async::MainActor::executor().runPending();
    }
};

TEST(InterimLine, TextJoinsTheNonEmptyPartsAndPendingIsOnlyForUnlabelledFarSide) {
    EXPECT_EQ(InterimLine(Speaker::mic, std::nullopt, false, "", "still going", 10).text,
              "still going");
    EXPECT_EQ(InterimLine(Speaker::mic, std::nullopt, false, "we agreed", "on it", 10).text,
              "we agreed on it");
    EXPECT_EQ(InterimLine(Speaker::mic, std::nullopt, false, "", "", 10).text, "");
    EXPECT_FALSE(InterimLine(Speaker::mic, std::nullopt, true, "a", "", 10).subSpeakerPending);
    EXPECT_FALSE(InterimLine(Speaker::system, "S1", true, "a", "", 10).subSpeakerPending);
    EXPECT_TRUE(InterimLine(Speaker::system, std::nullopt, true, "a", "", 10).subSpeakerPending);
    const auto settled = InterimLine::settled(Speaker::system, "S2", false, "done", 40);
    EXPECT_EQ(settled.stableText, "done");
    EXPECT_EQ(settled.text, "done");
    EXPECT_TRUE(settled.volatileText.empty());
}

TEST(LiveInterimModel, BleedRetractsTheMicrophoneAfterTheGrace) {
    Rig rig;
    rig.at(1000);
    rig.showMic("this was bleed");
    rig.at(1100);
    rig.bleed();
    EXPECT_TRUE(rig.model->isRetractionPending());
    // A second drop during the wait changes nothing.
    rig.bleed();
    rig.at(1249);
    EXPECT_TRUE(rig.hasMic());
    rig.clock.advanceTo(milliseconds(1250));
    Async::MainActor::executor().runUntil([&] { return !rig.hasMic(); });
    EXPECT_FALSE(rig.model->isRetractionPending());
    EXPECT_FALSE(rig.model->shownAtMs.peek().contains(Speaker::mic));
    // The views see the retraction for one turn of the main actor.
    EXPECT_TRUE(rig.model->retractingMic.peek());
    Async::MainActor::executor().runPending();
    EXPECT_FALSE(rig.model->retractingMic.peek());
}

TEST(LiveInterimModel, ALateDropGoesAtOnce) {
    for (const std::int64_t dropAt : {1250, 1300}) {
        SCOPED_TRACE(dropAt);
        Rig rig;
        rig.at(1000);
        rig.showMic("bleed");
        rig.at(dropAt);
        rig.model->retractMic();
        EXPECT_FALSE(rig.hasMic());
        EXPECT_FALSE(rig.model->isRetractionPending());
        EXPECT_TRUE(rig.model->retractingMic.peek());
        // While retracting, another drop is dropped.
        rig.showMic("fresh words");
        rig.model->retractMic();
        EXPECT_TRUE(rig.hasMic());
        Async::MainActor::executor().runPending();
    }
}

TEST(LiveInterimModel, NewMicrophoneTextOrAResetCancelsTheWait) {
    Rig rig;
    rig.at(1000);
    rig.showMic("first words");
    rig.at(1100);
    rig.bleed();
    rig.at(1200);
    rig.showMic("first words and more");
    EXPECT_FALSE(rig.model->isRetractionPending());
    rig.at(2000);
    EXPECT_TRUE(rig.hasMic());
    EXPECT_EQ(rig.model->shownAtMs.peek().at(Speaker::mic), 1200);

    rig.showMic("later words");
    rig.bleed();
    EXPECT_TRUE(rig.model->isRetractionPending());
    rig.model->reset();
    EXPECT_FALSE(rig.model->isRetractionPending());
    EXPECT_TRUE(rig.model->interim.peek().empty());
    EXPECT_TRUE(rig.model->shownAtMs.peek().empty());
    rig.at(3000);
    EXPECT_FALSE(rig.model->retractingMic.peek());
}

TEST(LiveInterimModel, FinalRowsAndOrder) {
    Rig rig;
    rig.at(10);
    rig.model->show(InterimLine(Speaker::system, "S1", false, "far side", "", 2000));
    rig.showMic("near side", 2000);
    auto lines = rig.model->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].speaker, Speaker::mic);

    rig.model->show(InterimLine(Speaker::system, "S1", false, "far", "", 1500));
    EXPECT_EQ(rig.model->lines()[0].speaker, Speaker::system);

    // A final row 1 ms short of the edge keeps the line; one reaching it removes it.
    rig.model->finalize(Speaker::mic, 1999);
    EXPECT_TRUE(rig.hasMic());
    rig.model->finalize(Speaker::mic, 2000);
    EXPECT_FALSE(rig.hasMic());
    EXPECT_FALSE(rig.model->shownAtMs.peek().contains(Speaker::mic));
    const auto writes = rig.model->interim.changeCount();
    rig.model->finalize(Speaker::mic, 9000);
    EXPECT_EQ(rig.model->interim.changeCount(), writes);

    // Empty text removes the channel's line instead of storing it.
    rig.model->show(InterimLine(Speaker::system, std::nullopt, true, "", "", 1800));
    EXPECT_TRUE(rig.model->lines().empty());

    rig.model->replaceLines({InterimLine(Speaker::system, "S2", false, "a", "", 5),
                             InterimLine(Speaker::mic, std::nullopt, false, "b", "", 5)});
    EXPECT_EQ(rig.model->lines().size(), 2u);
    EXPECT_EQ(rig.model->shownAtMs.peek().at(Speaker::system), 10);
    rig.model->clear(Speaker::system);
    EXPECT_EQ(rig.model->lines().size(), 1u);
}

TEST(LiveInterimModel, TheFallbackIsOneSharedModel) {
    EXPECT_EQ(LiveInterimModel::fallback(), LiveInterimModel::fallback());
    EXPECT_TRUE(LiveInterimModel::fallback()->lines().empty());
}

}  // namespace TembraDesignSystem::live_interim_model_test
