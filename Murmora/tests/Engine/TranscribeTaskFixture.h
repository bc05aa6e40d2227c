#pragma once

// Stages for the window-loop tests: mel and encoder stand-ins that record their windows and tag
// their outputs with the call number, a seeker that cuts segments with the real SegmentSeeker and
// plays back scripted word timings, the scripted text decoder and a small tokenizer.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Murmora/Core/Progress.h"
#include "Murmora/Engine/TranscribeTask.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/SegmentSeeker.h"
#include "Murmora/tests/Support/FakeTokenizer.h"
#include "Murmora/tests/Support/ScriptedTextDecoder.h"
#include "Platform/Async/Spawn.h"

namespace MurmoraTestSupport {

using namespace Murmora;

// Ids 110 + k are the timestamps k × 0.02 s; 100 is the end of text.
inline int timestamp(double seconds) {
    return 110 + static_cast<int>(std::lround(seconds / 0.02));
}
constexpr int endOfText = 100;
constexpr int hello = 2;
constexpr int world = 3;

inline std::shared_ptr<Testing::FakeTokenizer> smallTokenizer() {
    return std::make_shared<Testing::FakeTokenizer>(std::map<int, std::string>{
        {1, " "},
        {hello, " hello"},
        {world, " world"},
        {4, "."},
        {100, "<|endoftext|>"},
        {101, "<|startoftranscript|>"},
        {102, "<|en|>"},
        {104, "<|transcribe|>"},
        {108, "<|de|>"},
    });
}

inline MLArrayRef tagArray(float tag) {
    return std::make_shared<TessaronCore::MLMultiArray>(
        std::vector<std::int64_t>{1}, TessaronCore::MLMultiArrayDataType::float32, tag);
}

inline float tagOf(const MLArrayRef& array) {
    return array ? array->data<float>()[0] : -1.0f;
}

class RecordingFeatureExtractor : public FeatureExtracting {
  public:
    std::optional<int> reportedWindow;
    std::vector<MLArrayRef> windows;
    // Call number (from 1) that gets no features.
    std::optional<int> nothingAtCall;
    std::function<void()> onCall;

    std::optional<int> melCount() const override { return 80; }
    std::optional<int> windowSamples() const override { return reportedWindow; }
    Async::Task<MLArrayRef> logMelSpectrogram(MLArrayRef audio) override {
        windows.push_back(audio);
        if (onCall)
            onCall();
        const int call = static_cast<int>(windows.size());
        co_return nothingAtCall == call ? nullptr : tagArray(static_cast<float>(call));
    }
};

class RecordingAudioEncoder : public AudioEncoding {
  public:
    std::vector<float> featureTags;
    std::optional<int> nothingAtCall;

    std::optional<int> embedSize() const override { return 2; }
    Async::Task<MLArrayRef> encodeFeatures(MLArrayRef features) override {
        featureTags.push_back(tagOf(features));
        const int call = static_cast<int>(featureTags.size());
        co_return nothingAtCall == call ? nullptr : tagArray(100.0f + static_cast<float>(call));
    }
};

class ScriptedWordsSeeker : public SegmentSeeker {
  public:
    struct SeekCall {
        int segmentCountSoFar = 0;
        int seek = 0;
        int segmentSize = 0;
        bool operator==(const SeekCall&) const = default;
    };
    struct WordsCall {
        std::size_t segmentCount = 0;
        int seek = 0;
        int segmentSize = 0;
        std::string prepend;
        std::string append;
        float lastSpeechTimestamp = 0;
    };

    mutable std::vector<SeekCall> seekCalls;
    mutable std::vector<WordsCall> wordsCalls;
    // Given the window's segments, returns the word-timed ones.
    std::function<std::vector<TranscriptionSegment>(std::vector<TranscriptionSegment>)> words;

    SeekPointAndSegments findSeekPointAndSegments(
        const DecodingResult& result, const DecodingOptions& options, int segmentCountSoFar,
        int seek, int segmentSize, int sampleRate, int timeToken, int specialToken,
        const WhisperTokenizer& tokenizer) const override {
        seekCalls.push_back({segmentCountSoFar, seek, segmentSize});
        return SegmentSeeker::findSeekPointAndSegments(result, options, segmentCountSoFar, seek,
                                                       segmentSize, sampleRate, timeToken,
                                                       specialToken, tokenizer);
    }

    std::vector<TranscriptionSegment> addWordTimestamps(
        const std::vector<TranscriptionSegment>& segments, const MLMultiArray&,
        const WhisperTokenizer&, int seek, int segmentSize, const std::string& prepend,
        const std::string& append, float lastSpeechTimestamp, const DecodingOptions&,
        const TranscriptionTimings&) const override {
        wordsCalls.push_back(
            {segments.size(), seek, segmentSize, prepend, append, lastSpeechTimestamp});
        return words ? words(segments) : segments;
    }
};

// A task that records its hooks.
class HookedTask : public TranscribeTask {
  public:
    using TranscribeTask::TranscribeTask;

    struct Window {
        std::int64_t seek = 0;
        std::int64_t segmentSize = 0;
        std::int64_t completedAtStart = 0;
        bool operator==(const Window&) const = default;
    };
    std::vector<Window> prepared;
    std::vector<Window> found;

    Async::Task<void> windowAudioPrepared(MLArrayRef, std::int64_t seek,
                                          std::int64_t segmentSize) override {
        prepared.push_back({seek, segmentSize, progress()->completedUnitCount()});
        co_return;
    }
    Async::Task<std::vector<TranscriptionSegment>> windowSegmentsFound(
        std::int64_t seek, std::int64_t segmentSize,
        std::vector<TranscriptionSegment> segments) override {
        found.push_back({seek, segmentSize, progress()->completedUnitCount()});
        co_return segments;
    }
};

class TranscribeTaskTestBase : public ::testing::Test {
  protected:
    void SetUp() override { decoder->setTokenizer(tokenizer); }

    std::shared_ptr<HookedTask> makeTask(std::shared_ptr<AudioProcessing> audio = nullptr) {
        return std::make_shared<HookedTask>(TranscriptionTimings{}, progress, std::move(audio),
                                            encoder, mel, seeker, decoder, tokenizer);
    }

    // Runs the task to its end on the shared pool.
    std::shared_ptr<TranscriptionResult> run(TranscribeTask& task,
                                             const std::vector<float>& samples,
                                             std::optional<DecodingOptions> options,
                                             TranscriptionCallback callback = {}) {
        return Async::blockOn([&]() -> Async::Task<std::shared_ptr<TranscriptionResult>> {
            auto result = co_await task.transcribe(samples, options, callback);
            co_return result;
        });
    }

    // Options without the threshold that turns quiet windows into silence, for plain scripts.
    static DecodingOptions plainOptions() {
        DecodingOptions options;
        options.usePrefillPrompt = false;
        return options;
    }

    std::shared_ptr<Testing::FakeTokenizer> tokenizer = smallTokenizer();
    std::shared_ptr<ScriptedTextDecoder> decoder = std::make_shared<ScriptedTextDecoder>();
    std::shared_ptr<RecordingFeatureExtractor> mel = std::make_shared<RecordingFeatureExtractor>();
    std::shared_ptr<RecordingAudioEncoder> encoder = std::make_shared<RecordingAudioEncoder>();
    std::shared_ptr<ScriptedWordsSeeker> seeker = std::make_shared<ScriptedWordsSeeker>();
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
};

}  // namespace MurmoraTestSupport
