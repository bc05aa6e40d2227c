#include <gtest/gtest.h>

#include "TembraCore/Audio/MockAppNapPrevention.h"
#include "TembraCore/Audio/MockAudioCaptureManager.h"
#include "TembraCore/Audio/MockEchoCanceller.h"
#include "TembraCore/Audio/MockSystemAudioCaptureEngine.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace {

MicCaptureStreams startMic(MockAudioCaptureManager& mic) {
    return await([&mic] { return mic.start(); });
}

}  // namespace

TEST(MockAudioCaptureManager, ReplaysItsScriptThenEndsOrHoldsTheSampleStream) {
    const std::vector<CapturedSamples> frames = {chunk(CaptureSource::mic, 1),
                                                 chunk(CaptureSource::mic, 2)};
    MockAudioCaptureManager closing(MockAudioCaptureManager::StartOutcome::success, frames, {0.5f},
                                    {std::nullopt});
    auto streams = startMic(closing);
    EXPECT_EQ(drain(streams.samples), frames);
    EXPECT_EQ(drain(streams.levels), std::vector<float>{0.5f});
    EXPECT_EQ(drain(streams.degradations).size(), 1u);

    MockAudioCaptureManager holding(MockAudioCaptureManager::StartOutcome::success, frames, {}, {},
                                    true, true);
    holding.emitLevel(0.1f);  // before any start: nowhere to go
    auto held = startMic(holding);
    holding.emitSamples(chunk(CaptureSource::mic, 3));
    holding.emitLevel(0.2f);
    holding.emitInterruption(CaptureInterruptionEvent::of(CaptureInterruptionEvent::Kind::began));
    await([&] { return holding.endStalledLeg(); });
    EXPECT_EQ(drain(held.samples).size(), 3u);
    EXPECT_EQ(nextOf(held.levels), 0.2f);
    await([&] { return holding.stop(); });
    EXPECT_EQ(drain(held.levels).size(), 0u);
    EXPECT_EQ(drain(held.interruptions).size(), 1u);
    holding.emitLevel(0.3f);  // after stop: nothing
    EXPECT_EQ(holding.endStalledLegCount(), 1);
    EXPECT_EQ(holding.stopCount(), 1);
}

TEST(MockAudioCaptureManager, FailingStartsThrowTheirReasonAndAreCounted) {
    struct Case {
        MockAudioCaptureManager::StartOutcome outcome;
        TembraError::Audio::Plain reason;
    };
    for (const auto& c : {Case{MockAudioCaptureManager::StartOutcome::micDenied,
                               TembraError::Audio::microphonePermissionDenied},
                          Case{MockAudioCaptureManager::StartOutcome::engineFailed,
                               TembraError::Audio::captureEngineFailed}}) {
        MockAudioCaptureManager mic(c.outcome);
        try {
            startMic(mic);
            ADD_FAILURE() << "start succeeded";
        } catch (const TembraError& error) {
            EXPECT_EQ(error, TembraError(c.reason));
        }
        await([&] { return mic.stop(); });
        EXPECT_EQ(mic.startCount(), 1);
        EXPECT_EQ(mic.stopCount(), 1);
    }
}

TEST(MockSystemAudioCaptureEngine, ActiveTierAppearsWithTheFirstSuccessfulStartAndStays) {
    MockSystemAudioCaptureEngine engine(SystemAudioTier::blackHole);
    EXPECT_EQ(await([&] { return engine.activeTier(); }), std::nullopt);
    EXPECT_EQ(await([&] { return engine.probeTier(); }), SystemAudioTier::blackHole);
    await([&] { return engine.start(0); });
    await([&] { return engine.stop(); });
    EXPECT_EQ(await([&] { return engine.activeTier(); }), SystemAudioTier::blackHole);

    MockSystemAudioCaptureEngine failing(SystemAudioTier::coreAudioTap,
                                         MockSystemAudioCaptureEngine::StartOutcome::hardFailure);
    EXPECT_THROW(await([&] { return failing.start(0); }), TembraError);
    EXPECT_EQ(await([&] { return failing.activeTier(); }), std::nullopt);
    EXPECT_EQ(failing.startCount(), 1);
}

TEST(MockEchoCanceller, ScriptedStatsRepeatTheirLastEntry) {
    const EchoCancellerStats a{3, 1, 10}, b{12, 2, 20}, c{7, 3, 30};
    MockEchoCanceller sequence({a, std::nullopt, b}, MockEchoCanceller::identity);
    EXPECT_EQ(sequence.stats(), a);
    EXPECT_EQ(sequence.stats(), std::nullopt);
    EXPECT_EQ(sequence.stats(), b);
    EXPECT_EQ(sequence.stats(), b);
    sequence.setStats(c);
    EXPECT_EQ(sequence.stats(), c);
    EXPECT_EQ(sequence.stats(), c);

    MockEchoCanceller empty(std::vector<std::optional<EchoCancellerStats>>{},
                            MockEchoCanceller::identity);
    EXPECT_EQ(empty.stats(), std::nullopt);
    EXPECT_EQ(empty.stats(), std::nullopt);
}

TEST(MockEchoCanceller, RecordsCallsInOrderAndAppliesItsTransform) {
    MockEchoCanceller canceller(std::nullopt, [](const std::vector<float>& frame) {
        return std::vector<float>(frame.size(), 0.0f);
    });
    canceller.processRender({1, 2});
    EXPECT_EQ(canceller.processCapture({3, 4}), (std::vector<float>{0, 0}));
    using Call = MockEchoCanceller::Call;
    EXPECT_EQ(canceller.calls(),
              (std::vector<Call>{{Call::Kind::render, {1, 2}}, {Call::Kind::capture, {3, 4}}}));
    EXPECT_EQ(canceller.captureFrames(), (std::vector<std::vector<float>>{{3, 4}}));
    EXPECT_EQ(canceller.renderFrames(), (std::vector<std::vector<float>>{{1, 2}}));
}

TEST(MockAppNapPrevention, HoldsTheActivityAtMostOnce) {
    MockAppNapPrevention nap;
    await([&] { return nap.begin(); });
    await([&] { return nap.begin(); });
    EXPECT_TRUE(await([&] { return nap.isActive(); }));
    await([&] { return nap.end(); });
    await([&] { return nap.end(); });
    EXPECT_EQ(nap.beginCount(), 2);
    EXPECT_EQ(nap.endCount(), 2);
    EXPECT_EQ(nap.maxDepth(), 1);
    EXPECT_FALSE(await([&] { return nap.isActive(); }));
}
