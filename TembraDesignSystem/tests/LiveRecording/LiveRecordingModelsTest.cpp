#include <gtest/gtest.h>

#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/CaptureModeDisplay.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraDesignSystem::live_recording_models_test {

using TembraCore::CaptureDegradation;
using TembraCore::CaptureMode;
using TembraCore::Speaker;
using Kind = CaptureDegradation::Kind;
using Register = CaptureModeDisplay::Register;

TEST(CaptureModeDisplay, DegradationsThatConcernTheUserWinOverTheMode) {
    struct Case {
        CaptureMode mode;
        std::optional<CaptureDegradation> degradation;
        bool isIOS;
        const char* key;
        Register lineRegister;
        bool dual;
        bool routed;
    };
    const Case cases[] = {
        {CaptureMode::systemOnly, CaptureDegradation::of(Kind::micUnavailable), false,
         "live.capture.systemOnlyNoMic", Register::caution, false, true},
        {CaptureMode::dualStream, CaptureDegradation::of(Kind::micProducingSilence), false,
         "live.capture.micSilent", Register::caution, true, true},
        {CaptureMode::micOnly, CaptureDegradation::of(Kind::micProducingSilence), false,
         "live.capture.micSilent", Register::caution, false, true},
        {CaptureMode::micOnly, CaptureDegradation::of(Kind::lowDiskSpace), true,
         "live.capture.diskSpaceLow", Register::caution, false, false},
        {CaptureMode::dualStream, CaptureDegradation::of(Kind::transcriptPersistFailing), false,
         "live.capture.persistFailing", Register::caution, true, false},
        {CaptureMode::micOnly, CaptureDegradation::of(Kind::inferenceFellBehind), false,
         "live.capture.micOnlyUnavailable", Register::caution, false, false},
        {CaptureMode::dualStream, CaptureDegradation::of(Kind::inferenceFellBehind), false,
         "live.capture.bothSides", Register::normal, true, false},
        {CaptureMode::micOnly, CaptureDegradation::systemAudioUnavailable(true), true,
         "live.capture.yourMic", Register::normal, false, false},
        {CaptureMode::micOnly, std::nullopt, false, "live.capture.yourSideOnly", Register::normal,
         false, false},
        {CaptureMode::systemOnly, std::nullopt, false, "live.capture.systemOnly", Register::normal,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto display = CaptureModeDisplay::resolve(
            c.mode, c.degradation, c.isIOS ? CapturePlatform::iOS : CapturePlatform::macOS);
        EXPECT_EQ(display.captureLineKey, c.key);
        EXPECT_EQ(display.lineRegister, c.lineRegister);
        EXPECT_EQ(display.isDualActive, c.dual);
        EXPECT_EQ(display.settingsRoute.has_value(), c.routed);
    }
}

TEST(LiveInterimModel, LinesSettleAtTheirEdgeAndOnlyTheMicrophoneIsRetracted) {
    std::int64_t now = 1000;
    LiveInterimModel model([&] { return now; });
    model.show({Speaker::mic, std::nullopt, false, "", "", "", 900});
    EXPECT_TRUE(model.lines.peek().empty());

    model.show({Speaker::mic, std::nullopt, false, "hello", "there", "hello there", 2000});
    model.show({Speaker::system, "S1", false, "far", "", "far", 1500});
    now = 5000;
    model.show({Speaker::mic, std::nullopt, false, "hello there", "you", "hello there you", 2600});
    EXPECT_EQ(model.shownAtMs(Speaker::mic), 1000);

    const auto changes = model.lines.changeCount();
    model.settle(Speaker::mic, 2500);
    EXPECT_EQ(model.lines.changeCount(), changes);
    EXPECT_EQ(model.lines.peek().size(), 2u);
    model.settle(Speaker::mic, 2600);
    EXPECT_FALSE(model.lines.peek().contains(Speaker::mic));
    EXPECT_FALSE(model.shownAtMs(Speaker::mic));

    model.show({Speaker::mic, std::nullopt, false, "bleed", "", "bleed", 3000});
    model.retractMic();
    ASSERT_EQ(model.lines.peek().size(), 1u);
    EXPECT_EQ(model.lines.peek().at(Speaker::system).subSpeakerId, "S1");
    model.reset();
    EXPECT_TRUE(model.lines.peek().empty());
}

TEST(LiveFeedModel, RowsArriveOnTheMainActorTakeLateLabelsAndAResetEmptiesThem) {
    const auto model = std::make_shared<LiveFeedModel>(2, "Ana");
    Async::Channel<TembraCore::FeedRow> rows;
    model->subscribe(rows);
    rows.yield({1, "first", Speaker::system, std::nullopt, true, 0, 900});
    rows.yield({2, "second", Speaker::mic, std::nullopt, false, 900, 1800});
    Async::MainActor::executor().runUntil([&] { return model->rows.peek().size() == 2; });

    model->apply({1, TembraCore::SubSpeakerUpdate::Outcome::resolved("S2")});
    model->apply({7, TembraCore::SubSpeakerUpdate::Outcome::resolved("S9")});
    EXPECT_EQ(model->rows.peek()[0].subSpeakerId, "S2");
    EXPECT_FALSE(model->rows.peek()[0].subSpeakerPending);
    EXPECT_FALSE(model->rows.peek()[1].subSpeakerId);

    // A new subscription starts empty and the old stream no longer feeds the model.
    Async::Channel<TembraCore::FeedRow> next;
    model->subscribe(next);
    EXPECT_TRUE(model->rows.peek().empty());
    rows.yield({3, "stale", Speaker::mic, std::nullopt, false, 0, 100});
    next.yield({1, "fresh", Speaker::mic, std::nullopt, false, 0, 100});
    Async::MainActor::executor().runUntil([&] { return !model->rows.peek().empty(); });
    Async::MainActor::executor().runPending();
    ASSERT_EQ(model->rows.peek().size(), 1u);
    EXPECT_EQ(model->rows.peek()[0].text, "fresh");
    model->reset();
    EXPECT_TRUE(model->rows.peek().empty());
}

TEST(AudioSpineModel, AnUnchangedValueNotifiesNobody) {
    AudioSpineModel spine(
        0.0f, std::nullopt, 0,
        CaptureModeDisplay::resolve(CaptureMode::dualStream, std::nullopt, CapturePlatform::macOS));
    const auto changes = spine.captureDisplay.changeCount();
    spine.captureDisplay.set(
        CaptureModeDisplay::resolve(CaptureMode::dualStream, std::nullopt, CapturePlatform::macOS));
    EXPECT_EQ(spine.captureDisplay.changeCount(), changes);
    spine.echoRiskHint.set(true);
    EXPECT_TRUE(spine.echoRiskHint.peek());
}

}  // namespace TembraDesignSystem::live_recording_models_test
