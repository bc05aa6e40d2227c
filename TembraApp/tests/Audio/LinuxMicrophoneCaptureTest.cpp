#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LinuxMicrophoneCapture.h"
#include "TembraApp/tests/Support/WavReader.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"
#include "TembraCore/tests/Database/MigrationTestSupport.h"

namespace TembraApp {
namespace {

using TembraCore::CaptureDegradation;
using TembraCore::CapturedSamples;
using TembraCore::CaptureSource;
using TembraCore::MicCaptureStreams;
using TembraCore::Testing::LogCapture;
using TembraCore::Testing::nextOf;

const std::string speechFile =
    std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/forig.wav";

const auto deviceChanged = CaptureDegradation::of(CaptureDegradation::Kind::deviceChanged);

std::shared_ptr<LinuxMicrophoneCapture> microphone(std::optional<std::string> uid = std::nullopt) {
    return LinuxMicrophoneCapture::make(CaptureSource::mic, std::move(uid),
                                        Audio::monotonicNanoseconds);
}

std::size_t countOf(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

// Waits (bounded) until the log holds `line`, so a missing line fails instead of hanging.
bool logShows(const LogCapture& log, const std::string& line, std::size_t times = 1) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (countOf(log.text(), line) >= times)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Reads a session's samples and degradations on threads of its own until they end; stops the
// capture at the end of the test, also when an assertion left early.
class Session {
  public:
    Session(std::shared_ptr<LinuxMicrophoneCapture> capture, const MicCaptureStreams& streams)
        : capture_(std::move(capture)),
          samples_(streams.samples),
          sampleReader_([this, samples = streams.samples] {
              while (auto chunk = nextOf(samples)) {
                  std::lock_guard guard(mutex_);
                  if (isMark(*chunk)) {
                      chunksAtMark_ = chunks_.size();
                      continue;
                  }
                  chunks_.push_back(std::move(*chunk));
              }
              std::lock_guard guard(mutex_);
              samplesEnded_ = true;
          }),
          degradationReader_([this, degradations = streams.degradations] {
              while (auto value = nextOf(degradations)) {
                  std::lock_guard guard(mutex_);
                  degradations_.push_back(*value);
              }
          }) {}
    ~Session() {
        Async::blockOn([capture = capture_] { return capture->stop(); });
        sampleReader_.join();
        degradationReader_.join();
    }

    std::vector<CapturedSamples> chunks() const {
        std::lock_guard guard(mutex_);
        return chunks_;
    }
    std::size_t sampleCount() const {
        std::size_t count = 0;
        for (const auto& chunk : chunks())
            count += chunk.samples.size();
        return count;
    }
    std::vector<float> samples(std::size_t from = 0) const {
        std::vector<float> all;
        for (const auto& chunk : chunks())
            all.insert(all.end(), chunk.samples.begin(), chunk.samples.end());
        all.erase(all.begin(), all.begin() + std::min(from, all.size()));
        return all;
    }
    bool samplesEnded() const {
        std::lock_guard guard(mutex_);
        return samplesEnded_;
    }
    std::size_t chunkCount() const {
        std::lock_guard guard(mutex_);
        return chunks_.size();
    }
    // Sends a mark down the samples stream behind everything the capture has sent so far and waits
    // (bounded) until the reader takes it: answers how many chunks came before it, so a later count
    // is not mistaken for new arrivals when the reader was merely behind.
    std::optional<std::size_t> chunksBeforeMark() {
        {
            std::lock_guard guard(mutex_);
            chunksAtMark_.reset();
        }
        samples_.yield(CapturedSamples{{}, markHostTime, CaptureSource::mic});
        std::optional<std::size_t> count;
        waitUntil([&] {
            std::lock_guard guard(mutex_);
            count = chunksAtMark_;
            return count.has_value();
        });
        return count;
    }
    std::vector<std::optional<CaptureDegradation>> degradations() const {
        std::lock_guard guard(mutex_);
        return degradations_;
    }

    // Waits (bounded) until `count` samples arrived after `from`, or the stream ended.
    bool waitForSamples(std::size_t from, std::size_t count) const {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (sampleCount() >= from + count)
                return true;
            if (samplesEnded())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    template <class Predicate>
    bool waitUntil(Predicate predicate) const {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (predicate())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool waitForEnd() const {
        for (int attempt = 0; attempt < 200 && !samplesEnded(); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return samplesEnded();
    }

  private:
    // No capture stamps this host time: its chunks count from the session's start.
    static constexpr std::uint64_t markHostTime = std::numeric_limits<std::uint64_t>::max();
    static bool isMark(const CapturedSamples& chunk) {
        return chunk.hostTime == markHostTime && chunk.samples.empty();
    }

    std::shared_ptr<LinuxMicrophoneCapture> capture_;
    Async::Channel<CapturedSamples> samples_;
    mutable std::mutex mutex_;
    std::vector<CapturedSamples> chunks_;
    std::optional<std::size_t> chunksAtMark_;
    bool samplesEnded_ = false;
    std::vector<std::optional<CaptureDegradation>> degradations_;
    std::thread sampleReader_;
    std::thread degradationReader_;
};

float peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// The best normalised correlation of `needle` against any stretch of `haystack`.
double bestCorrelation(const std::vector<float>& haystack, const std::vector<float>& needle) {
    double needleEnergy = 0;
    for (float sample : needle)
        needleEnergy += double(sample) * sample;
    double best = 0;
    for (std::size_t lag = 0; lag + needle.size() <= haystack.size(); ++lag) {
        double dot = 0;
        double energy = 0;
        for (std::size_t i = 0; i < needle.size(); ++i) {
            dot += double(haystack[lag + i]) * needle[i];
            energy += double(haystack[lag + i]) * haystack[lag + i];
        }
        if (energy > 0)
            best = std::max(best, dot / std::sqrt(energy * needleEnergy));
    }
    return best;
}

// Plays the speech into `sink` until the microphone has picked it up (or, with `whole`, until it
// has played out); answers what the microphone captured from the start of playback on.
std::vector<float> playAndCapture(const Audio::Testing::SoundServer& server,
                                  const std::string& sink, const Session& session,
                                  bool whole = false) {
    const std::size_t from = session.sampleCount();
    auto playback = server.play(speechFile, sink);
    if (whole) {
        EXPECT_EQ(playback.wait(), 0);
        // The fixture lasts 1.58 s; most of it is in once 1.2 s have arrived.
        EXPECT_TRUE(session.waitForSamples(from, 19200));
    } else {
        EXPECT_TRUE(session.waitUntil([&] { return peak(session.samples(from)) > 0.1f; }));
    }
    return session.samples(from);
}

// The leg's contract without any device: nothing to suspend or resume, and stop() still finishes
// the streams the object made and says so.
TEST(LinuxMicrophoneCapture, StopWithoutStartFinishesTheStreamsAndSaysSo) {
    LogCapture log;
    const auto capture = microphone();
    Async::blockOn([capture]() -> Async::Task<void> {
        co_await capture->suspend();
        co_await capture->resume();
        co_await capture->restartStalledCapture();
        co_await capture->stop();
    });
    const std::string text = log.text();
    EXPECT_EQ(text.find("mic capture suspended"), std::string::npos);
    EXPECT_EQ(text.find("mic capture resumed"), std::string::npos);
    EXPECT_EQ(text.find("tap rebuilt"), std::string::npos);
    EXPECT_NE(text.find("mic capture stopped (source=mic)"), std::string::npos);
}

TEST(LinuxMicrophoneCapture, StartWithoutASoundServerFailsWithTheEngineError) {
    LogCapture log;
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string saved = previous ? previous : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tembra-no-server", 1);
    const auto capture = microphone();
    try {
        Async::blockOn([capture] { return capture->start(); });
        ADD_FAILURE() << "start() succeeded without a server";
    } catch (const TembraCore::TembraError& error) {
        EXPECT_EQ(error,
                  TembraCore::TembraError(TembraCore::TembraError::Audio::captureEngineFailed));
    }
    if (previous)
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
    EXPECT_NE(log.text().find("mic capture: engine failed to start — "), std::string::npos);
}

// A source fed from a null sink's monitor serves as the chosen microphone: what is played into
// the sink arrives as the same speech at 16 kHz, mono, stamped with host times that advance with
// the samples.
TEST(LinuxMicrophoneCapture, ChosenSourceDeliversWhatIsPlayedAt16kHzMono) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("room");
    server.loadNullSink("speakers");
    server.setDefaultSource("speakers.monitor");
    LogCapture log;
    const auto capture = microphone("room.monitor");
    const std::uint64_t before = Audio::monotonicNanoseconds();
    const auto streams = Async::blockOn([capture] { return capture->start(); });
    {
        Session session(capture, streams);
        const std::vector<float> captured = playAndCapture(server, "room", session, true);
        Async::blockOn([capture] { return capture->stop(); });

        const std::vector<float> speech = Testing::readMonoWav(speechFile);
        // A stretch from the middle of the speech, found in the capture at the same rate.
        const std::vector<float> needle(speech.begin() + 4000, speech.begin() + 12000);
        EXPECT_GT(bestCorrelation(captured, needle), 0.9);

        // Host times count from the anchor taken in start().
        const std::uint64_t elapsed = Audio::monotonicNanoseconds() - before;
        for (const auto& chunk : session.chunks()) {
            EXPECT_EQ(chunk.source, CaptureSource::mic);
            EXPECT_LE(chunk.hostTime, elapsed);
        }
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("mic capture: bound chosen input device (name="), std::string::npos);
    EXPECT_NE(text.find("mic capture started (source=mic)"), std::string::npos);
    EXPECT_EQ(nextOf(streams.interruptions), std::nullopt);
}

// A chosen source that is not there at start is no failure: the capture records the default.
TEST(LinuxMicrophoneCapture, AbsentChosenSourceStartsOnTheDefault) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.setDefaultSource("speakers.monitor");
    LogCapture log;
    const auto capture = microphone("headset.monitor");
    const auto streams = Async::blockOn([capture] { return capture->start(); });
    Session session(capture, streams);
    EXPECT_TRUE(logShows(
        log,
        "mic capture: saved input device absent (uid present, unresolved) — using OS default"));
    EXPECT_GT(peak(playAndCapture(server, "speakers", session)), 0.1f);
}

// Following the default source: a new default mid-recording raises deviceChanged and rebuilds the
// record stream on it, so what is played into the new default's sink arrives.
TEST(LinuxMicrophoneCapture, NewDefaultSourceMidRecordingRebuildsTheTap) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("first");
    server.loadNullSink("second");
    server.setDefaultSource("first.monitor");
    LogCapture log;
    const auto capture = microphone();
    const auto streams = Async::blockOn([capture] { return capture->start(); });
    Session session(capture, streams);

    server.setDefaultSource("second.monitor");
    EXPECT_TRUE(
        logShows(log, "mic capture: input device changed mid-recording — scheduling rebuild"));
    EXPECT_TRUE(logShows(log, "mic capture: tap rebuilt (reason=device-change, running=true)"));
    EXPECT_GT(peak(playAndCapture(server, "second", session)), 0.1f);

    Async::blockOn([capture] { return capture->stop(); });
    EXPECT_EQ(session.degradations(),
              (std::vector<std::optional<CaptureDegradation>>{deviceChanged}));
}

// The chosen source goes away mid-recording: the capture falls back to the default source, and
// binds the chosen one again when it comes back.
TEST(LinuxMicrophoneCapture, RemovedChosenSourceFallsBackToTheDefaultAndReturns) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.setDefaultSource("speakers.monitor");
    const int headset = server.loadNullSink("headset");
    LogCapture log;
    const auto capture = microphone("headset.monitor");
    const auto streams = Async::blockOn([capture] { return capture->start(); });
    Session session(capture, streams);

    server.unloadModule(headset);
    EXPECT_TRUE(
        logShows(log, "mic capture: chosen input device changed mid-recording — rebuilding"));
    EXPECT_TRUE(logShows(
        log,
        "mic capture: saved input device absent (uid present, unresolved) — using OS default"));
    EXPECT_TRUE(logShows(log, "mic capture: tap rebuilt (reason=device-change, running=true)"));
    // The stream's end and the source's removal came as separate notifications: one check.
    EXPECT_EQ(countOf(log.text(), "mic capture: chosen input device changed"), 1u);
    EXPECT_GT(peak(playAndCapture(server, "speakers", session)), 0.1f);

    server.loadNullSink("headset");
    EXPECT_TRUE(logShows(log, "mic capture: bound chosen input device (name=", 2));
    EXPECT_TRUE(logShows(log, "mic capture: tap rebuilt (reason=device-change, running=true)", 2));
    EXPECT_GT(peak(playAndCapture(server, "headset", session)), 0.1f);

    Async::blockOn([capture] { return capture->stop(); });
    EXPECT_EQ(session.degradations(),
              (std::vector<std::optional<CaptureDegradation>>{deviceChanged, deviceChanged}));
}

// Pause, stalled restart and giving the leg up all work on the same streams. While suspended
// nothing arrives and a new default source is only noted; resume rebuilds on it without calling it
// a device change. Ending the leg finishes only the samples, and a restart after that does nothing.
TEST(LinuxMicrophoneCapture, SuspendRestartAndEndKeepTheSessionStreams) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("room");
    server.loadNullSink("hall");
    server.setDefaultSource("room.monitor");
    LogCapture log;
    const auto capture = microphone();
    const auto streams = Async::blockOn([capture] { return capture->start(); });
    Session session(capture, streams);
    ASSERT_TRUE(session.waitForSamples(0, 1));

    Async::blockOn([capture] { return capture->suspend(); });
    // What the capture sent before suspend() returned may still be on its way to the reader.
    const std::optional<std::size_t> whileSuspended = session.chunksBeforeMark();
    ASSERT_TRUE(whileSuspended.has_value());
    server.setDefaultSource("hall.monitor");
    EXPECT_TRUE(logShows(log, "mic capture: device change while suspended — deferred to resume"));
    {
        // No record stream exists while suspended, so a short look is enough to see nothing come.
        auto playback = server.play(speechFile, "hall");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(session.chunkCount(), *whileSuspended);
    }

    Async::blockOn([capture] { return capture->resume(); });
    EXPECT_TRUE(logShows(log, "mic capture: tap rebuilt (reason=resume, running=true)"));
    EXPECT_TRUE(logShows(log, "mic capture resumed"));
    EXPECT_GT(peak(playAndCapture(server, "hall", session)), 0.1f);

    Async::blockOn([capture] { return capture->restartStalledCapture(); });
    EXPECT_TRUE(logShows(log, "mic capture: tap rebuilt (reason=starvation, running=true)"));

    Async::blockOn([capture] { return capture->endStalledLeg(); });
    EXPECT_TRUE(session.waitForEnd());
    Async::blockOn([capture] { return capture->restartStalledCapture(); });
    Async::blockOn([capture] { return capture->stop(); });

    const std::string text = log.text();
    EXPECT_EQ(countOf(text, "mic capture suspended (paused — device released)"), 1u);
    EXPECT_EQ(countOf(text, "reason=starvation"), 1u);
    EXPECT_EQ(countOf(text, "input device changed mid-recording"), 0u);
    // Short first buffers after a rebuild are not reported as an input without usable audio.
    EXPECT_EQ(countOf(text, "could not be converted"), 0u);
    EXPECT_NE(text.find("mic capture stopped (source=mic)"), std::string::npos);
    EXPECT_TRUE(session.degradations().empty());
    // Levels stayed open until stop() and are finished now.
    EXPECT_LE(TembraCore::Testing::drain(streams.levels).size(), 1u);
}

}  // namespace
}  // namespace TembraApp
