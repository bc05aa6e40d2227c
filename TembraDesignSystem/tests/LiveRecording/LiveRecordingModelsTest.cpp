#include <gtest/gtest.h>

#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/CaptureModeDisplay.h"

namespace TembraDesignSystem::live_recording_models_test {

using TembraCore::CaptureDegradation;
using TembraCore::CaptureMode;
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
