#include <gtest/gtest.h>

#include "TembraCore/Audio/EchoCancellationStage.h"
#include "TembraCore/Audio/MockEchoCanceller.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace {

using Frame = std::vector<float>;

struct Run {
    std::vector<CapturedSamples> output;
    std::vector<float> levels;
    std::optional<EchoCancellerSessionSummary> summary;
};

// Feeds `input` to a fresh stage, ends the input, and collects everything the stage produced.
Run runStage(std::shared_ptr<EchoCancelling> canceller, const std::vector<CapturedSamples>& input) {
    auto stage = EchoCancellationStage::make(std::move(canceller));
    Async::Channel<CapturedSamples> in;
    for (const auto& chunk : input)
        in.yield(chunk);
    in.finish();
    auto out = await([&] { return stage->process(in); });
    auto levels = await([&] { return stage->micLevels(); });
    Run run;
    run.output = drain(out);
    run.summary = await([&] { return stage->finish(); });
    // The level stream keeps only the newest value.
    run.levels = drain(*levels);
    return run;
}

CapturedSamples ramp(CaptureSource source, std::uint64_t hostTime, std::size_t count, float start) {
    CapturedSamples chunk{{}, hostTime, source};
    for (std::size_t i = 0; i < count; ++i)
        chunk.samples.push_back(start + static_cast<float>(i));
    return chunk;
}

Frame halved(const Frame& frame) {
    Frame out = frame;
    for (auto& sample : out)
        sample /= 2;
    return out;
}

}  // namespace

// Host ticks are nanoseconds: one 16 kHz sample lasts 62500 of them.
constexpr std::uint64_t tick = 62500;

TEST(EchoCancellationStage, CleansMicrophoneChunksInWholeFramesAndPassesSystemChunksFirst) {
    auto canceller = std::make_shared<MockEchoCanceller>(EchoCancellerStats{5, 1, 40}, halved);
    const std::uint64_t t1 = 1'000'000;
    const auto system = ramp(CaptureSource::system, 7, 400, 1000);
    const auto mic1 = ramp(CaptureSource::mic, t1, 100, 0);
    const auto mic2 = ramp(CaptureSource::mic, t1 + 100 * tick, 100, 100);
    const auto run = runStage(canceller, {system, mic1, mic2});

    ASSERT_EQ(run.output.size(), 4u);  // system, two microphone chunks, the raw tail
    EXPECT_EQ(run.output[0], system);
    EXPECT_TRUE(run.output[1].samples.empty());  // not yet a whole frame
    EXPECT_EQ(run.output[1].hostTime, t1);
    // The frame began with the first chunk's samples, and is stamped with their time.
    ASSERT_EQ(run.output[2].samples.size(), 160u);
    EXPECT_EQ(run.output[2].hostTime, t1);
    EXPECT_EQ(run.output[2].samples[159], 159.0f / 2);
    // 40 unread samples go out raw, stamped with the time of their first sample.
    ASSERT_EQ(run.output[3].samples.size(), 40u);
    EXPECT_EQ(run.output[3].samples[0], 160.0f);
    EXPECT_EQ(run.output[3].hostTime, t1 + 160 * tick);
    EXPECT_EQ(run.output[3].source, CaptureSource::mic);

    // Two whole far-end frames rendered before the first capture, each with the time of its first
    // sample; the 80 left over are dropped.
    using Kind = MockEchoCanceller::Call::Kind;
    const auto calls = canceller->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Kind::render);
    EXPECT_EQ(calls[0].frame.front(), 1000.0f);
    EXPECT_EQ(calls[1].kind, Kind::render);
    EXPECT_EQ(calls[1].frame.front(), 1160.0f);
    EXPECT_EQ(calls[2].kind, Kind::capture);
    EXPECT_EQ(calls[2].frame.size(), EchoCancellerFrame::length);
    EXPECT_EQ(canceller->callHostTimes(),
              (std::vector<std::optional<std::uint64_t>>{7, 7 + 160 * tick, t1}));

    EXPECT_EQ(run.summary,
              (EchoCancellerSessionSummary{EchoCancellerStats{5, 1, 40}, 2, 1, 5.0, false}));
}

// The canceller's answer lags what it was given: the cleaned chunk stands for earlier audio, by the
// lag it reports (never before the recording began). Frames keep their own times across chunks.
TEST(EchoCancellationStage, StampsCleanedAudioWithTheTimeItStandsFor) {
    auto canceller = std::make_shared<MockEchoCanceller>();
    canceller->setOutputLagSamples(112);
    const std::uint64_t t1 = 50 * tick;
    const auto run =
        runStage(canceller, {ramp(CaptureSource::mic, t1, 240, 0),
                             ramp(CaptureSource::mic, t1 + 240 * tick, 400, 240),
                             // After a gap of 1000 samples, frames start on the chunk's own stamp.
                             ramp(CaptureSource::mic, t1 + 1640 * tick, 160, 640)});
    ASSERT_EQ(run.output.size(), 3u);
    EXPECT_EQ(run.output[0].hostTime, 0u);  // 50 samples in, less 112
    EXPECT_EQ(run.output[1].hostTime, t1 + 160 * tick - 112 * tick);
    ASSERT_EQ(run.output[1].samples.size(), 480u);
    EXPECT_EQ(run.output[2].hostTime, t1 + 1640 * tick - 112 * tick);
    EXPECT_EQ(canceller->callHostTimes(),
              (std::vector<std::optional<std::uint64_t>>{t1, t1 + 160 * tick, t1 + 320 * tick,
                                                         t1 + 480 * tick, t1 + 1640 * tick}));
}

TEST(EchoCancellationStage, PeakErleFollowsTheHighestReading) {
    const EchoCancellerStats three{3, 0, 0}, twelve{12, 0, 0}, seven{7, 0, 0};
    auto canceller = std::make_shared<MockEchoCanceller>(
        std::vector<std::optional<EchoCancellerStats>>{three, twelve, std::nullopt, seven},
        MockEchoCanceller::identity);
    const auto run = runStage(
        canceller, {ramp(CaptureSource::mic, 1, 160, 0), ramp(CaptureSource::mic, 2, 160, 0),
                    ramp(CaptureSource::mic, 3, 160, 0), ramp(CaptureSource::mic, 4, 160, 0)});
    ASSERT_TRUE(run.summary);
    EXPECT_EQ(run.summary->peakErleDB, 12.0);
    EXPECT_EQ(run.summary->stats, seven);
    EXPECT_EQ(run.summary->micFrames, 4);
}

TEST(EchoCancellationStage, ACancellerFailureIsMarkedInTheSummary) {
    auto canceller = std::make_shared<MockEchoCanceller>();
    canceller->setFailed();
    const auto run = runStage(canceller, {ramp(CaptureSource::mic, 1, 160, 0)});
    ASSERT_TRUE(run.summary);
    EXPECT_TRUE(run.summary->cancellerFailed);
    EXPECT_FALSE(
        runStage(std::make_shared<MockEchoCanceller>(), {ramp(CaptureSource::mic, 1, 160, 0)})
            .summary->cancellerFailed);
}

TEST(EchoCancellationStage, RecordingWithoutMicrophoneChunksHasNoTailAndNoPeak) {
    auto canceller = std::make_shared<MockEchoCanceller>();
    const auto run = runStage(canceller, {ramp(CaptureSource::system, 1, 50, 0)});
    EXPECT_EQ(run.output.size(), 1u);
    EXPECT_EQ(run.summary, (EchoCancellerSessionSummary{std::nullopt, 0, 1, std::nullopt, false}));
    EXPECT_TRUE(canceller->calls().empty());  // 50 far-end samples make no frame
}

TEST(EchoCancellationStage, WithoutACancellerChunksPassUnchanged) {
    const auto mic = ramp(CaptureSource::mic, 3, 100, 0);
    const auto run = runStage(nullptr, {mic});
    ASSERT_EQ(run.output.size(), 1u);
    EXPECT_EQ(run.output[0], mic);
    EXPECT_EQ(run.summary, (EchoCancellerSessionSummary{std::nullopt, 1, 0, std::nullopt, false}));
}

TEST(EchoCancellationStage, MicLevelRisesByHalfAndFallsByFifteenPercent) {
    CapturedSamples loud{Frame(160, 1.0f), 1, CaptureSource::mic};
    CapturedSamples silent{Frame(160, 0.0f), 2, CaptureSource::mic};
    auto stage = EchoCancellationStage::make(std::make_shared<MockEchoCanceller>());
    Async::Channel<CapturedSamples> in;
    auto out = await([&] { return stage->process(in); });
    auto levels = *await([&] { return stage->micLevels(); });
    in.yield(loud);
    nextOf(out);
    EXPECT_FLOAT_EQ(*nextOf(levels), 0.5f);
    in.yield(silent);
    nextOf(out);
    EXPECT_FLOAT_EQ(*nextOf(levels), 0.425f);
    in.finish();
    drain(out);
}

TEST(EchoCancellationStage, PumpsOnceAndFinishWithoutPumpIsNone) {
    auto stage = EchoCancellationStage::make(std::make_shared<MockEchoCanceller>());
    EXPECT_EQ(await([&] { return stage->finish(); }), std::nullopt);
    EXPECT_EQ(await([&] { return stage->micLevels(); }), std::nullopt);
    Async::Channel<CapturedSamples> in;
    await([&] { return stage->process(in); });
    auto second = await([&] { return stage->process(in); });
    EXPECT_EQ(nextOf(second), std::nullopt);
    in.finish();
    EXPECT_TRUE(await([&] { return stage->finish(); }));
}

TEST(EchoCancellationStage, ALostConsumerEndsThePumpWithoutTailOrFinalStats) {
    auto canceller = std::make_shared<MockEchoCanceller>(EchoCancellerStats{9, 0, 0});
    auto stage = EchoCancellationStage::make(canceller);
    Async::Channel<CapturedSamples> in;
    auto out = await([&] { return stage->process(in); });
    in.yield(ramp(CaptureSource::mic, 1, 200, 0));
    EXPECT_TRUE(nextOf(out));
    // The consumer is cancelled while it waits: the output ends, and with it the pump.
    auto consumer = Async::spawn(Async::ThreadPool::shared(),
                                 [out]() -> Async::Task<void> { co_await out.next(); });
    consumer.cancel();
    consumer.get();
    const auto summary = await([&] { return stage->finish(); });
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->stats, std::nullopt);
    EXPECT_EQ(summary->peakErleDB, 9.0);
    EXPECT_EQ(summary->micFrames, 1);
}

TEST(EchoRiskPolicy, HintsOnlyForDualStreamThroughSpeakers) {
    struct Case {
        CaptureMode mode;
        bool speakers;
        bool hint;
    };
    for (const auto& c :
         {Case{CaptureMode::dualStream, true, true}, Case{CaptureMode::dualStream, false, false},
          Case{CaptureMode::micOnly, true, false}, Case{CaptureMode::systemOnly, true, false}})
        EXPECT_EQ(EchoRiskPolicy::shouldHint(c.mode, c.speakers), c.hint) << rawValue(c.mode);
}
