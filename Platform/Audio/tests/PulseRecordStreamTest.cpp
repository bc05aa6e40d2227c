#include "Platform/Audio/PulseRecordStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "Platform/Audio/tests/Support/SoundServer.h"

namespace {

const std::string speech =
    std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/forig.wav";

// What a record stream delivered, gathered from the main-loop thread.
struct Recording {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<float> samples;
    std::vector<std::uint64_t> hostTimes;
    std::vector<int> channelCounts;
    std::vector<Audio::PulseStreamEnd> ends;
    std::vector<std::string> moves;

    void fill(Audio::PulseRecordOptions& options) {
        options.onBuffer = [this](const Audio::PulseRecordBuffer& buffer) {
            std::lock_guard lock(mutex);
            samples.insert(samples.end(), buffer.samples,
                           buffer.samples + buffer.frameCount * buffer.channelCount);
            hostTimes.push_back(buffer.hostTime);
            channelCounts.push_back(buffer.channelCount);
            changed.notify_all();
        };
        options.onEnd = [this](const Audio::PulseStreamEnd& end) {
            std::lock_guard lock(mutex);
            ends.push_back(end);
            changed.notify_all();
        };
        options.onMoved = [this](const std::string& source) {
            std::lock_guard lock(mutex);
            moves.push_back(source);
            changed.notify_all();
        };
    }
    // Bounded wait, so a missing delivery fails instead of hanging.
    template <typename Predicate>
    bool waitUntil(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), predicate);
    }
    float peak() {
        std::lock_guard lock(mutex);
        float peak = 0;
        for (float sample : samples)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

TEST(PulseRecordStream, RecordsWhatIsPlayedIntoASinkFromItsMonitor) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    Audio::PulseContext context("test");
    Recording recording;
    Audio::PulseRecordOptions options;
    options.sourceName = "speakers.monitor";
    options.sampleRate = 16000;
    options.channelCount = 1;
    options.fragmentFrames = 320;
    recording.fill(options);
    const std::uint64_t before = Audio::monotonicNanoseconds();
    const auto stream = context.record(options);
    EXPECT_EQ(stream->sourceName(), "speakers.monitor");

    auto playback = server.play(speech, "speakers");
    EXPECT_EQ(playback.wait(), 0);
    ASSERT_TRUE(recording.waitUntil([&] { return recording.samples.size() >= 16000; }));
    stream->stop();
    EXPECT_FALSE(stream->isRunning());

    EXPECT_GT(recording.peak(), 0.05f);
    std::lock_guard lock(recording.mutex);
    EXPECT_TRUE(std::all_of(recording.channelCounts.begin(), recording.channelCounts.end(),
                            [](int count) { return count == 1; }));
    EXPECT_TRUE(std::is_sorted(recording.hostTimes.begin(), recording.hostTimes.end()));
    EXPECT_LE(recording.hostTimes.back(), Audio::monotonicNanoseconds());
    EXPECT_GT(recording.hostTimes.front() + 1'000'000'000ull, before);
    EXPECT_TRUE(recording.ends.empty());
}

TEST(PulseRecordStream, DefaultSourceIsResolvedAndStereoIsInterleaved) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.setDefaultSource("speakers.monitor");
    Audio::PulseContext context("test");
    Recording recording;
    Audio::PulseRecordOptions options;
    options.channelCount = 2;
    recording.fill(options);
    const auto stream = context.record(options);
    EXPECT_EQ(stream->sourceName(), "speakers.monitor");
    ASSERT_TRUE(recording.waitUntil([&] { return !recording.hostTimes.empty(); }));
    std::lock_guard lock(recording.mutex);
    EXPECT_EQ(recording.channelCounts.front(), 2);
    EXPECT_EQ(recording.samples.size() % 2, 0u);
}

TEST(PulseRecordStream, AStreamOnTheDefaultSourceFollowsANewDefault) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.loadNullSink("dock");
    server.setDefaultSource("speakers.monitor");
    Audio::PulseContext context("test");
    Recording recording;
    Audio::PulseRecordOptions options;
    recording.fill(options);
    const auto stream = context.record(options);

    server.setDefaultSource("dock.monitor");
    ASSERT_TRUE(recording.waitUntil([&] { return !recording.moves.empty(); }));
    EXPECT_EQ(stream->sourceName(), "dock.monitor");
    std::lock_guard lock(recording.mutex);
    EXPECT_EQ(recording.moves, std::vector<std::string>{"dock.monitor"});
    EXPECT_TRUE(recording.ends.empty());
}

TEST(PulseRecordStream, RemovingTheNamedSourceEndsTheStreamAsDeviceGone) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    const int headset = server.loadNullSink("headset");
    Audio::PulseContext context("test");
    Recording recording;
    Audio::PulseRecordOptions options;
    options.sourceName = "headset.monitor";
    options.sampleRate = 16000;
    recording.fill(options);
    const auto stream = context.record(options);

    server.unloadModule(headset);
    ASSERT_TRUE(recording.waitUntil([&] { return !recording.ends.empty(); }));
    // Asked before taking the recording's lock, which the stream's handlers take.
    EXPECT_FALSE(stream->isRunning());
    std::lock_guard lock(recording.mutex);
    EXPECT_EQ(recording.ends.size(), 1u);
    EXPECT_EQ(recording.ends.front().kind, Audio::PulseStreamEnd::Kind::deviceGone);
    EXPECT_TRUE(recording.moves.empty());
}

TEST(PulseRecordStream, ServerExitEndsTheStreamAsServerGone) {
    auto server = std::make_unique<Audio::Testing::SoundServer>();
    TEMBRA_REQUIRE_SOUND_SERVER(*server);
    server->loadNullSink("speakers");
    Audio::PulseContext context("test");
    Recording recording;
    Audio::PulseRecordOptions options;
    options.sourceName = "speakers.monitor";
    recording.fill(options);
    const auto stream = context.record(options);

    server.reset();
    ASSERT_TRUE(recording.waitUntil([&] { return !recording.ends.empty(); }));
    std::lock_guard lock(recording.mutex);
    EXPECT_EQ(recording.ends.front().kind, Audio::PulseStreamEnd::Kind::serverGone);
}

TEST(PulseRecordStream, UnknownSourceOrFormatIsRefused) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    Audio::PulseContext context("test");
    struct Case {
        std::string source;
        double rate;
        int channels;
    };
    const std::vector<Case> cases = {{"no-such-source", 16000, 1}, {"", 0, 1}, {"", 16000, 0}};
    for (const Case& c : cases) {
        Audio::PulseRecordOptions options;
        options.sourceName = c.source;
        options.sampleRate = c.rate;
        options.channelCount = c.channels;
        EXPECT_THROW(context.record(options), Audio::PulseError) << c.source << " " << c.rate;
    }
}

TEST(PulseRecordStream, CorkPausesAndResumes) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    Audio::PulseContext context("test");
    Recording recording;
    Audio::PulseRecordOptions options;
    options.sourceName = "speakers.monitor";
    options.startCorked = true;
    recording.fill(options);
    const auto stream = context.record(options);
    EXPECT_TRUE(stream->isCorked());
    stream->cork(false);
    EXPECT_FALSE(stream->isCorked());
    EXPECT_TRUE(recording.waitUntil([&] { return !recording.hostTimes.empty(); }));
    stream->stop();
    stream->stop();
    EXPECT_THROW(stream->cork(true), Audio::PulseError);
}

}  // namespace
