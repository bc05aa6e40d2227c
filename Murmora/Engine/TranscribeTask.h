#pragma once

// One transcription run over an array of 16 kHz mono samples: the array is walked in windows of
// the mel model's length; each window is padded, turned into log-mel features, encoded, decoded
// with temperature fallback, cut into timed segments (optionally with word timings) and reported,
// and the seek moves on to where the decoded text ended. The task only calls the stages it is
// given; it never loads or unloads a model.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/TranscriptionRecords.h"
#include "Murmora/Core/TranscriptionResult.h"
#include "Murmora/Core/TranscriptionTimings.h"
#include "Murmora/Inference/ArrayElements.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Platform/Async/Task.h"

namespace Murmora {

class AudioEncoding;
class AudioProcessing;
class RandomSource;
class DecodingInputsType;
class FeatureExtracting;
class Progress;
class SegmentSeeking;
class WhisperTokenizer;

// A half-open range [start, end) of sample positions.
using SeekClip = std::pair<std::int64_t, std::int64_t>;

class TranscribeTask {
  public:
    // Every reset of the decoder inputs covers this many positions.
    static constexpr int decoderResetLength = 224;

    // A missing progress becomes a new one, a missing audio stage a new AudioProcessor. Throws
    // WhisperError(tokenizerUnavailable) without a tokenizer and WhisperError(modelsUnavailable)
    // without one of the other stages.
    TranscribeTask(TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
                   std::shared_ptr<AudioProcessing> audioProcessor,
                   std::shared_ptr<AudioEncoding> audioEncoder,
                   std::shared_ptr<FeatureExtracting> featureExtractor,
                   std::shared_ptr<SegmentSeeking> segmentSeeker,
                   std::shared_ptr<TextDecoding> textDecoder,
                   std::shared_ptr<WhisperTokenizer> tokenizer);
    virtual ~TranscribeTask() = default;

    virtual const std::shared_ptr<WhisperTokenizer>& tokenizer() const { return tokenizer_; }
    virtual const SegmentDiscoveryCallback& segmentDiscoveryCallback() const {
        return segmentDiscoveryCallback_;
    }
    virtual void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback) {
        segmentDiscoveryCallback_ = std::move(callback);
    }

    // Where the samplers of decoding at a temperature draw from: the operating system's generator
    // unless a seeded source is set, which makes runs repeatable.
    void setRandomSource(std::shared_ptr<RandomSource> source) {
        randomSource_ = std::move(source);
    }

    // The unit counts are samples: the total is fixed when a run starts, the completed count
    // moves after each recorded window and reaches the total when the run ends.
    const std::shared_ptr<Progress>& progress() const { return progress_; }
    // The caller's starting figures plus everything the runs so far added, also after a failure.
    const TranscriptionTimings& timings() const { return timings_; }

    // `samples` must stay alive and unchanged until the returned task has finished: windows are
    // read from it in place. Without options the defaults apply; `verbose` always follows the
    // engine logger. Throws WhisperError(transcriptionFailed) for options it cannot honour
    // (non-finite clip times or window clip time, a non-positive maxWindowSeek, audio beyond the
    // stages' 32-bit sample positions), WhisperError(decodingFailed) for a negative
    // temperatureFallbackCount, WhisperError(transcriptionFailed) when a stage gives no value,
    // Async::CancellationError when cancelled between stages, and the stages' own errors.
    Async::Task<std::shared_ptr<TranscriptionResult>> transcribe(
        const std::vector<float>& samples, std::optional<DecodingOptions> options = std::nullopt,
        TranscriptionCallback callback = {});

    // Hook: the padded window audio, the window's start and its unpadded length.
    virtual Async::Task<void> windowAudioPrepared(MLArrayRef audio, std::int64_t seek,
                                                  std::int64_t segmentSize);
    // Hook: the segments of a recorded window; the loop records what it returns.
    virtual Async::Task<std::vector<TranscriptionSegment>> windowSegmentsFound(
        std::int64_t seek, std::int64_t segmentSize, std::vector<TranscriptionSegment> segments);

    // The result of a run: the text of the tokens below specialTokenBegin with spaces and tabs
    // trimmed, the segments as given, the language ("en" when none or empty) and the timings.
    virtual std::shared_ptr<TranscriptionResult> makeResult(
        const std::vector<int>& tokens, std::vector<TranscriptionSegment> segments,
        const std::optional<std::string>& language, TranscriptionTimings timings) const;

    // One window's decoding: tries the temperatures of the schedule in order until an attempt
    // needs no fallback, and returns that attempt's result, or the last one. Detects the
    // language before every attempt on a multilingual model when asked and no language is set.
    // `decoderInputs` and `detectedLanguage` are the run's own, updated in place; both must stay
    // alive until the returned task has finished. Throws WhisperError(decodingFailed) for a
    // negative temperatureFallbackCount, and the decoder's errors (prefill, decode);
    // cancellation during language detection ends the window as cancellation.
    virtual Async::Task<DecodingResult> decodeWindow(
        MLArrayRef encoderOutput, std::shared_ptr<DecodingInputsType>& decoderInputs,
        DecodingOptions options, std::optional<std::string>& detectedLanguage,
        TranscriptionCallback callback);

    // The temperatures of one window's attempts: temperatureFallbackCount + 1 entries, entry i
    // being temperature + i × increment with every operand and step rounded to half precision.
    // Throws WhisperError(decodingFailed) for a negative count.
    static std::vector<TessaronCore::Float16> temperatureSchedule(const DecodingOptions& options);

    // The ranges of the samples to decode: the options' clip times clamped to the audio, empty
    // ranges left out. Throws WhisperError(transcriptionFailed) for a time that is not finite.
    static std::vector<SeekClip> seekClips(std::int64_t sampleCount,
                                           const DecodingOptions& options);

  private:
    struct Run;

    // One window from `seek`; returns where the next one starts.
    Async::Task<std::int64_t> transcribeWindow(Run& run, SeekClip clip, std::int64_t seek,
                                               std::int64_t windowSamples,
                                               std::int64_t completedBefore);
    // The window's samples followed by zeros, `windowSamples` long.
    MLArrayRef paddedWindow(const std::vector<float>& samples, std::int64_t seek,
                            std::int64_t segmentSize, std::int64_t windowSamples);
    // The word-timed segments that still span time; moves `nextSeek` to the last one's end.
    static std::optional<std::vector<TranscriptionSegment>> keptTimedSegments(
        const std::vector<TranscriptionSegment>& timed, std::int64_t& nextSeek);

    TranscriptionTimings timings_;
    std::shared_ptr<Progress> progress_;
    std::shared_ptr<AudioEncoding> audioEncoder_;
    std::shared_ptr<FeatureExtracting> featureExtractor_;
    std::shared_ptr<SegmentSeeking> segmentSeeker_;
    std::shared_ptr<TextDecoding> textDecoder_;
    std::shared_ptr<AudioProcessing> audioProcessor_;
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    SegmentDiscoveryCallback segmentDiscoveryCallback_;
    std::shared_ptr<RandomSource> randomSource_;
};

}  // namespace Murmora
