#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Transcription/InferenceSerialGate.h"
#include "TembraCore/Transcription/SampleStreamDemux.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace live_stream_plumbing_test {

std::size_t waiting(InferenceSerialGate& gate) {
    return Async::blockOn([&] { return gate.waitingCount(); });
}

void waitUntilQueued(InferenceSerialGate& gate, std::size_t count) {
    while (waiting(gate) < count)
        std::this_thread::yield();
}

// Callers that arrive while the gate is held get it one at a time, in the order they asked.
TEST(InferenceSerialGate, ServesWaitingCallersInArrivalOrder) {
    InferenceSerialGate gate;
    Async::blockOn([&] { return gate.acquire(); });  // A holds it
    EXPECT_EQ(waiting(gate), 0u);

    std::mutex lock;
    std::vector<std::string> order;
    auto caller = [&](std::string name) {
        return Async::spawn(Async::ThreadPool::shared(), [&gate, &lock, &order, name]() {
            return gate.run([&lock, &order, name]() -> Async::Task<void> {
                std::lock_guard guard(lock);
                order.push_back(name);
                co_return;
            });
        });
    };
    auto b = caller("B");
    waitUntilQueued(gate, 1);
    auto c = caller("C");
    waitUntilQueued(gate, 2);

    Async::blockOn([&] { return gate.release(); });
    b.get();
    c.get();
    EXPECT_EQ(order, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(waiting(gate), 0u);
    // Free again: an acquire returns at once without queueing.
    Async::blockOn([&] { return gate.acquire(); });
    EXPECT_EQ(waiting(gate), 0u);
    Async::blockOn([&] { return gate.release(); });
}

TEST(InferenceSerialGate, ThrowingBodyStillHandsTheGateOn) {
    InferenceSerialGate gate;
    EXPECT_THROW(Async::blockOn([&] {
                     return gate.run([]() -> Async::Task<int> {
                         throw std::runtime_error("decode failed");
                         co_return 0;
                     });
                 }),
                 std::runtime_error);
    EXPECT_EQ(Async::blockOn([&] { return gate.run([]() -> Async::Task<int> { co_return 7; }); }),
              7);
}

CapturedSamples frame(CaptureSource source, std::uint64_t hostTime) {
    return CapturedSamples{{0.1f, 0.2f}, hostTime, source};
}

std::vector<std::uint64_t> hostTimes(const Async::Channel<CapturedSamples>& stream) {
    return Async::blockOn([stream]() -> Async::Task<std::vector<std::uint64_t>> {
        std::vector<std::uint64_t> times;
        while (auto next = co_await stream.next())
            times.push_back(next->hostTime);
        co_return times;
    });
}

void runDemux(SampleStreamDemux& demux, const std::vector<CapturedSamples>& frames) {
    Async::Channel<CapturedSamples> input;
    for (const auto& value : frames)
        input.yield(value);
    input.finish();
    Async::blockOn([&] { return demux.run(input); });
}

// A provider that never reads keeps the newest 8438 frames: the 8439th drops the oldest, the
// loss is warned about once and summed up when the input ends.
TEST(SampleStreamDemux, ProviderStreamKeepsTheNewestFramesAndReportsLossOnce) {
    Testing::LogCapture log;
    SampleStreamDemux demux({CaptureSource::mic, CaptureSource::system}, {CaptureSource::system});
    std::vector<CapturedSamples> frames;
    for (std::uint64_t i = 0; i < SampleStreamDemux::providerStreamCapacityFrames + 5; ++i)
        frames.push_back(frame(CaptureSource::mic, i));
    frames.push_back(frame(CaptureSource::system, 1));
    runDemux(demux, frames);

    EXPECT_EQ(demux.droppedFrames(CaptureSource::mic, false), 5);
    EXPECT_EQ(demux.droppedFrames(CaptureSource::system, false), 0);
    EXPECT_EQ(demux.droppedFrames(CaptureSource::system, true), 0);
    const auto kept = hostTimes(demux.stream(CaptureSource::mic));
    ASSERT_EQ(kept.size(), SampleStreamDemux::providerStreamCapacityFrames);
    EXPECT_EQ(kept.front(), 5u);
    EXPECT_EQ(hostTimes(*demux.tapStream(CaptureSource::system)), (std::vector<std::uint64_t>{1}));

    const auto text = log.text();
    const std::string warning =
        "demux: the provider stream demux.mic fell behind and is dropping the oldest frames";
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    EXPECT_NE(text.find(warning), std::string::npos);
    EXPECT_NE(text.find("demux: demux.mic dropped 5 frame(s) this session"), std::string::npos);
    EXPECT_EQ(text.find("demux.system"), std::string::npos);
}

TEST(SampleStreamDemux, SlowDiarizerLosesOnlyTapFrames) {
    Testing::LogCapture log;
    SampleStreamDemux demux({CaptureSource::system}, {CaptureSource::system});
    std::vector<CapturedSamples> frames;
    for (std::uint64_t i = 0; i < SampleStreamDemux::tapCapacityFrames + 1; ++i)
        frames.push_back(frame(CaptureSource::system, i));
    runDemux(demux, frames);
    EXPECT_EQ(demux.droppedFrames(CaptureSource::system, true), 1);
    EXPECT_EQ(demux.droppedFrames(CaptureSource::system, false), 0);
    const auto text = log.text();
    EXPECT_NE(text.find("demux: the diarizer tap demux.system.tap fell behind"), std::string::npos);
    EXPECT_NE(text.find("demux: demux.system.tap dropped 1 frame(s) this session"),
              std::string::npos);
}

TEST(SampleStreamDemux, UnconfiguredStreamsAndEarlyFinish) {
    SampleStreamDemux demux({CaptureSource::mic}, {CaptureSource::system});
    EXPECT_FALSE(demux.tapStream(CaptureSource::system).has_value());
    EXPECT_TRUE(hostTimes(demux.stream(CaptureSource::system)).empty());
    EXPECT_EQ(demux.droppedFrames(CaptureSource::system, true), 0);

    SampleStreamDemux both({CaptureSource::mic, CaptureSource::system}, {});
    Async::Channel<CapturedSamples> input;
    auto running = Async::spawn(Async::ThreadPool::shared(), [&] { return both.run(input); });
    input.yield(frame(CaptureSource::mic, 1));
    input.yield(frame(CaptureSource::system, 2));
    both.finish(CaptureSource::mic);
    input.yield(frame(CaptureSource::system, 3));
    input.finish();
    running.get();
    const auto micFrames = hostTimes(both.stream(CaptureSource::mic));
    EXPECT_LE(micFrames.size(), 1u);
    EXPECT_EQ(hostTimes(both.stream(CaptureSource::system)), (std::vector<std::uint64_t>{2, 3}));
}

}  // namespace live_stream_plumbing_test
}  // namespace TembraCore
