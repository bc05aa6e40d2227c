#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/EchoRiskHint.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace audio_spine_model_test {

using namespace TembraDesignSystem;
using TembraCore::CaptureDegradation;
using TembraCore::CaptureMode;
using Kind = CaptureDegradation::Kind;

TEST(ElapsedFormat, MinutesSecondsClockAndOffset) {
    const std::pair<std::int64_t, const char*> minutes[] = {
        {0, "00:00"},     {59, "00:59"}, {3600, "60:00"},
        {6003, "100:03"}, {-5, "00:00"}, {std::numeric_limits<std::int64_t>::min(), "00:00"}};
    for (const auto& [seconds, text] : minutes)
        EXPECT_EQ(ElapsedFormat::minutesSeconds(seconds), text) << seconds;
    const std::pair<std::int64_t, const char*> clock[] = {
        {3599, "59:59"}, {3600, "1:00:00"}, {36000, "10:00:00"}, {4500, "1:15:00"}, {-1, "00:00"}};
    for (const auto& [seconds, text] : clock)
        EXPECT_EQ(ElapsedFormat::clock(seconds), text) << seconds;

    EXPECT_EQ(ElapsedFormat::offset(10'999, 10'000), "00:00");
    EXPECT_EQ(ElapsedFormat::offset(71'000, 10'000), "01:01");
    EXPECT_EQ(ElapsedFormat::offset(9'999, 10'000), std::nullopt);
    EXPECT_EQ(ElapsedFormat::offset(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(ElapsedFormat::offset(0, std::nullopt), std::nullopt);
}

TEST(AudioSpineModel, DefaultsAndTheElapsedText) {
    const AudioSpineModel spine;
    EXPECT_EQ(spine.micLevel.peek(), 0.0f);
    EXPECT_EQ(spine.systemLevel.peek(), std::nullopt);
    EXPECT_EQ(spine.captureDisplay.peek().captureLineKey, "live.capture.yourSideOnly");
    EXPECT_FALSE(spine.isPreparingModel.peek());
    EXPECT_FALSE(spine.echoRiskHint.peek());

    AudioSpineModel running(0.2f, 0.1f, 75 * 60 + 3, AudioSpineModel::defaultCaptureDisplay(),
                            true);
    const LiveSessionClockReading& clock = running;
    EXPECT_EQ(clock.elapsedText(), "75:03");
    EXPECT_TRUE(clock.showsEchoRiskHint());
}

TEST(AudioSpineModel, EqualWritesNotifyNobodyAndRealChangesDo) {
    AudioSpineModel spine;
    auto notifies = [](auto& property, auto value) {
        const auto before = property.changeCount();
        property.set(value);
        return property.changeCount() != before;
    };
    EXPECT_FALSE(notifies(spine.micLevel, 0.0f));
    EXPECT_TRUE(notifies(spine.micLevel, std::nextafter(0.0f, 1.0f))) << "the last bit counts";
    EXPECT_FALSE(notifies(spine.systemLevel, std::optional<float>()));
    EXPECT_TRUE(notifies(spine.systemLevel, std::optional<float>(0.0f))) << "absent and 0 differ";
    EXPECT_FALSE(notifies(spine.systemLevel, std::optional<float>(0.0f)));
    EXPECT_FALSE(notifies(spine.elapsedSeconds, std::int64_t{0}));
    EXPECT_TRUE(notifies(spine.elapsedSeconds, std::int64_t{1}));
    EXPECT_FALSE(notifies(spine.captureDisplay, AudioSpineModel::defaultCaptureDisplay()));
    EXPECT_TRUE(notifies(spine.captureDisplay,
                         CaptureModeDisplay::resolve(CaptureMode::dualStream, std::nullopt,
                                                     CapturePlatform::macOS)));
    EXPECT_FALSE(notifies(spine.isPreparingModel, false));
    EXPECT_FALSE(notifies(spine.echoRiskHint, false));
    EXPECT_TRUE(notifies(spine.echoRiskHint, true));
}

TEST(AudioSpineModel, AViewReadingOnlyTheElapsedTimeIgnoresLevels) {
    auto spine = std::make_shared<AudioSpineModel>();
    struct ElapsedLabel final : UI::CompositeView {
        std::shared_ptr<LiveSessionClockReading> clock;
        UI::View body(UI::Context&) const override { return UI::Text(clock->elapsedText()); }
    };
    ElapsedLabel label;
    label.clock = spine;
    auto host = Testing::host(UI::View(label));
    host->update();
    const auto evaluations = host->evaluationCount();
    for (int i = 1; i <= 50; ++i)
        spine->micLevel.set(static_cast<float>(i) / 50);
    host->update();
    EXPECT_EQ(host->evaluationCount(), evaluations);
    spine->elapsedSeconds.set(61);
    host->update();
    EXPECT_GT(host->evaluationCount(), evaluations);
    EXPECT_NE(host->inspect().findText("01:01"), nullptr);
}

TEST(CaptureModeDisplay, RowsTheModeTableLeavesAndRouteEquality) {
    struct Case {
        CaptureMode mode;
        std::optional<CaptureDegradation> degradation;
        CapturePlatform platform;
        const char* key;
        IconName icon;
        bool dual;
    };
    const Case cases[] = {
        {CaptureMode::dualStream, CaptureDegradation::of(Kind::deviceChanged),
         CapturePlatform::macOS, "live.capture.deviceChanged", IconName::mic, true},
        {CaptureMode::systemOnly, CaptureDegradation::of(Kind::lowDiskSpace), CapturePlatform::iOS,
         "live.capture.diskSpaceLow", IconName::warn, false},
        {CaptureMode::micOnly, std::nullopt, CapturePlatform::iOS, "live.capture.yourMic",
         IconName::mic, false},
        {CaptureMode::micOnly, CaptureDegradation::systemAudioUnavailable(true),
         CapturePlatform::macOS, "live.capture.micOnlyUnavailable", IconName::micoff, false},
        {CaptureMode::systemOnly, CaptureDegradation::systemAudioUnavailable(false),
         CapturePlatform::macOS, "live.capture.systemOnly", IconName::video, false},
    };
    for (const Case& c : cases) {
        const auto display = CaptureModeDisplay::resolve(c.mode, c.degradation, c.platform);
        EXPECT_EQ(display.captureLineKey, c.key);
        EXPECT_EQ(display.sourceIcon, c.icon) << c.key;
        EXPECT_EQ(display.isDualActive, c.dual) << c.key;
    }
    const auto silent = CaptureModeDisplay::resolve(
        CaptureMode::micOnly, CaptureDegradation::of(Kind::micProducingSilence),
        CapturePlatform::macOS);
    EXPECT_EQ(silent.settingsRoute, SettingsSection::transcription);
    auto unrouted = silent;
    unrouted.settingsRoute.reset();
    EXPECT_NE(silent, unrouted);
}

TEST(EchoRiskHint, TheDismissButtonComesOnlyWithADismissAction) {
    int dismissed = 0;
    for (const bool dismissible : {false, true}) {
        auto host = Testing::host(
            UI::View(EchoRiskHint(dismissible ? std::function<void()>([&] { ++dismissed; })
                                              : std::function<void()>()))
                .environment<TembraThemeKey>(Theme::light()));
        const auto tree = Testing::settled(*host);
        EXPECT_NE(tree.findTag("echoRiskIcon"), nullptr);
        EXPECT_NE(tree.findTag("echoRiskText"), nullptr);
        const auto* button = tree.findTag("echoRiskDismiss");
        ASSERT_EQ(button != nullptr, dismissible);
        if (button != nullptr)
            host->click({button->frame.midX(), button->frame.midY()});
    }
    EXPECT_EQ(dismissed, 1);
}

}  // namespace audio_spine_model_test
