#include "TembraApp/LiveMeeting/EchoRiskHintSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"

namespace TembraApp::echo_risk_hint_session_test {

using TembraCore::CaptureMode;

// An output whose route the test switches, announcing each change as the sound server would.
class SwitchedRoute final : public TembraCore::AudioOutputRouteObserving {
  public:
    Async::Task<std::optional<bool>> speakersActive() override { co_return speakers; }
    Async::Task<void> startObserving(std::function<void()> onChange) override {
        changed = std::move(onChange);
        co_return;
    }
    Async::Task<void> stopObserving() override {
        changed = nullptr;
        ++stops;
        co_return;
    }
    void switchTo(std::optional<bool> next) {
        speakers = next;
        if (changed)
            changed();
    }

    std::optional<bool> speakers = true;
    std::function<void()> changed;
    int stops = 0;
};

struct HintRig {
    std::shared_ptr<SwitchedRoute> route = std::make_shared<SwitchedRoute>();
    std::shared_ptr<EchoRiskHintSession> hint = std::make_shared<EchoRiskHintSession>(route);
    std::shared_ptr<TembraDesignSystem::AudioSpineModel> spine =
        std::make_shared<TembraDesignSystem::AudioSpineModel>(
            0.0f, std::nullopt, 0,
            TembraDesignSystem::CaptureModeDisplay::resolve(
                CaptureMode::dualStream, std::nullopt,
                TembraDesignSystem::CapturePlatform::macOS));

    void settle() { Async::MainActor::executor().runPending(); }
    void begin(CaptureMode mode) {
        hint->begin(mode, spine);
        settle();
    }
    void end() {
        auto handle =
            Async::spawn(Async::MainActor::executor(), [this] { return hint->end(spine); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    }
};

TEST(EchoRiskHintSession, RisesOncePerRecordingOnSpeakersAndNeverAfterADismissal) {
    HintRig rig;
    rig.begin(CaptureMode::dualStream);
    EXPECT_TRUE(rig.spine->echoRiskHint.peek());

    // Headphones lower it; back on the speakers it stays down for this recording.
    rig.route->switchTo(false);
    rig.settle();
    EXPECT_FALSE(rig.spine->echoRiskHint.peek());
    rig.route->switchTo(true);
    rig.settle();
    EXPECT_FALSE(rig.spine->echoRiskHint.peek());
    rig.end();
    EXPECT_EQ(rig.route->stops, 1);

    // The next recording on the speakers raises it again, until the user dismisses it.
    rig.begin(CaptureMode::dualStream);
    EXPECT_TRUE(rig.spine->echoRiskHint.peek());
    rig.hint->dismiss(*rig.spine);
    EXPECT_FALSE(rig.spine->echoRiskHint.peek());
    rig.end();
    rig.begin(CaptureMode::dualStream);
    EXPECT_FALSE(rig.spine->echoRiskHint.peek());
    rig.end();
}

TEST(EchoRiskHintSession, OneLegRecordingsAndUnreadableRoutesNeverRaiseIt) {
    for (const CaptureMode mode : {CaptureMode::micOnly, CaptureMode::systemOnly}) {
        HintRig rig;
        rig.begin(mode);
        EXPECT_FALSE(rig.spine->echoRiskHint.peek());
        rig.end();
    }
    HintRig unreadable;
    unreadable.route->speakers = std::nullopt;
    unreadable.begin(CaptureMode::dualStream);
    EXPECT_FALSE(unreadable.spine->echoRiskHint.peek());
    unreadable.end();
}

}  // namespace TembraApp::echo_risk_hint_session_test
