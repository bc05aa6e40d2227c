#pragma once

// An engine whose transcription runs are scripted, so that minutes of audio cost almost nothing:
// each run returns one segment spanning its samples, tells the progress and segment callbacks,
// and fails for samples that carry the failure marker. Runs record what they were given, and
// how many were in flight at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/Murmora.h"
#include "Platform/Async/Spawn.h"

namespace MurmoraTestSupport {

// A sample value no fixture holds: a run whose samples contain it fails.
constexpr float failureMarker = 0.123456f;

// Hands the awaiting task back to the pool, so that other runs get in between.
struct Repost {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        Async::ThreadPool::shared().post([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

class ScriptedRunEngine : public ::Murmora::Murmora {
  public:
    struct Run {
        std::size_t sampleCount = 0;
        float firstSample = 0;
        std::optional<::Murmora::DecodingOptions> options;
    };
    // Start or end of the run whose samples start with `tag`.
    struct Event {
        bool start = true;
        float tag = 0;
        bool operator==(const Event&) const = default;
    };

    static std::shared_ptr<ScriptedRunEngine> make() {
        ::Murmora::MurmoraConfig config;
        config.load = false;
        config.prewarm = false;
        config.download = false;
        return std::shared_ptr<ScriptedRunEngine>(new ScriptedRunEngine(config));
    }

    Async::Task<::Murmora::Murmora::Results> runTranscribeTask(
        std::vector<float> audioArray, std::optional<::Murmora::DecodingOptions> decodeOptions,
        ::Murmora::TranscriptionCallback callback,
        ::Murmora::Murmora::SegmentDiscoveryCallback segmentCallback) override {
        const float tag = audioArray.empty() ? 0 : audioArray.front();
        started(Run{audioArray.size(), tag, decodeOptions});
        // Later arrays of a batch finish first when asked: run `tag` waits (extraHops - tag) turns.
        const int hops = std::max(1, extraHops - static_cast<int>(tag));
        for (int i = 0; i < hops; ++i)
            co_await Repost{};
        if (callback)
            callback(::Murmora::TranscriptionProgress{});
        const bool fails =
            std::find(audioArray.begin(), audioArray.end(), failureMarker) != audioArray.end();
        ended(tag);
        if (fails)
            throw ::Murmora::WhisperError(::Murmora::WhisperError::Case::transcriptionFailed,
                                          "scripted failure");
        ::Murmora::TranscriptionSegment segment;
        segment.start = 0;
        segment.end = static_cast<float>(audioArray.size()) / 16000.0f;
        segment.text = std::to_string(audioArray.size());
        std::vector<::Murmora::TranscriptionSegment> segments{segment};
        if (segmentCallback)
            segmentCallback(segments);
        ::Murmora::Murmora::Results results{std::make_shared<::Murmora::TranscriptionResult>(
            segment.text, segments, "en", ::Murmora::TranscriptionTimings{})};
        co_return results;
    }

    std::vector<Run> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int mostInFlight() const {
        std::lock_guard lock(mutex_);
        return mostInFlight_;
    }

    int extraHops = 0;

  private:
    using ::Murmora::Murmora::Murmora;

    void started(Run run) {
        std::lock_guard lock(mutex_);
        events_.push_back({true, run.firstSample});
        runs_.push_back(std::move(run));
        mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
    }
    void ended(float tag) {
        std::lock_guard lock(mutex_);
        events_.push_back({false, tag});
        --inFlight_;
    }

    mutable std::mutex mutex_;
    std::vector<Run> runs_;
    std::vector<Event> events_;
    int inFlight_ = 0;
    int mostInFlight_ = 0;
};

// Minutes of speech: the speech fixtures one after another, each followed by a pause of
// `pauseSeconds`, repeated until `seconds` are filled. Returns the samples and where each pause
// lies (half-open sample ranges).
struct LongSpeech {
    std::vector<float> samples;
    std::vector<std::pair<std::int64_t, std::int64_t>> pauses;

    bool inPause(std::int64_t sample) const {
        return std::any_of(pauses.begin(), pauses.end(), [sample](const auto& pause) {
            return sample >= pause.first && sample < pause.second;
        });
    }
};

inline LongSpeech longSpeech(double seconds, double pauseSeconds = 1.5) {
    const std::string folder = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/";
    static const std::vector<std::vector<float>> pieces = [&] {
        std::vector<std::vector<float>> loaded;
        for (const char* name :
             {"jfk.wav", "librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
              "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
              "librivox/sense_and_sensibility_01_austen_64kb-0920.wav"})
            loaded.push_back(::Murmora::AudioProcessor::loadAudioAsFloatArray(folder + name));
        return loaded;
    }();
    LongSpeech speech;
    const auto total = static_cast<std::size_t>(seconds * 16000);
    const auto pause = static_cast<std::size_t>(pauseSeconds * 16000);
    for (std::size_t i = 0; speech.samples.size() < total; ++i) {
        const std::vector<float>& piece = pieces[i % pieces.size()];
        speech.samples.insert(speech.samples.end(), piece.begin(), piece.end());
        const auto start = static_cast<std::int64_t>(speech.samples.size());
        speech.samples.resize(speech.samples.size() + pause, 0.0f);
        speech.pauses.push_back({start, start + static_cast<std::int64_t>(pause)});
    }
    speech.samples.resize(total);
    return speech;
}

// Writes 16 kHz mono 16-bit PCM WAV.
inline void writeWav(const std::string& path, const std::vector<float>& samples) {
    std::ofstream file(path, std::ios::binary);
    auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    file.write("RIFF", 4);
    put(36 + dataBytes, 4);
    file.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(16000, 4);
    put(32000, 4);
    put(2, 2);
    put(16, 2);
    file.write("data", 4);
    put(dataBytes, 4);
    for (float sample : samples) {
        const auto value = static_cast<std::int16_t>(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
        put(static_cast<std::uint16_t>(value), 2);
    }
}

}  // namespace MurmoraTestSupport
