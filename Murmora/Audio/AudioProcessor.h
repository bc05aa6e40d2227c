#pragma once

// The audio stage: audio files of any format, rate and channel count become 16 kHz mono float
// samples, samples become the model's fixed window, and measures over samples in −1…1 (energies,
// levels relative to a reference, per-frame voice flags, recent voice and speech ranges).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Murmora/Audio/AudioInputOptions.h"
#include "Murmora/Core/TranscriptionRecords.h"
#include "Platform/Async/Channel.h"
#include "Platform/Audio/AudioConverter.h"
#include "Platform/Audio/AudioFile.h"
#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

struct AudioEnergy {
    // Root mean square, largest and smallest magnitude.
    float avg = 0;
    float max = 0;
    float min = 0;
    bool operator==(const AudioEnergy&) const = default;
};

// A half-open sample range [first, second).
using SampleRange = std::pair<std::int64_t, std::int64_t>;

class VoiceActivityDetector;

// A chunk of an incrementally loaded file (its offset counted from the file's start at 16 kHz),
// and the call that frees its slot once the consumer is done with it.
struct IncrementalFileChunk {
    AudioChunk audioChunk;
    std::function<void()> completionSignal;
};

// The samples of one file, or why they could not be read.
struct AudioLoadResult {
    std::vector<float> samples;
    std::exception_ptr error;
};

class AudioProcessor {
  public:
    virtual ~AudioProcessor() = default;

    // The file's frames in [startTime, endTime) seconds (to the end when absent) as 16 kHz mono.
    // Throws WhisperError (loadAudioFailed) for a missing or unreadable file.
    static Audio::PCMBuffer loadAudio(const std::string& path,
                                      const ChannelMode& channelMode = ChannelMode::sumChannels(),
                                      std::optional<double> startTime = std::nullopt,
                                      std::optional<double> endTime = std::nullopt,
                                      std::optional<std::uint32_t> maxReadFrameSize = std::nullopt);
    static Audio::PCMBuffer loadAudio(Audio::AudioFile& file, const ChannelMode& channelMode,
                                      std::optional<double> startTime,
                                      std::optional<double> endTime,
                                      std::optional<std::uint32_t> maxReadFrameSize);
    // The whole file, read in 600-second pieces.
    static std::vector<float> loadAudioAsFloatArray(
        const std::string& path, const ChannelMode& channelMode = ChannelMode::sumChannels(),
        std::optional<double> startTime = std::nullopt,
        std::optional<double> endTime = std::nullopt);
    // Every file read at once; one result per path, in the order of the paths.
    static std::vector<AudioLoadResult> loadAudio(
        const std::vector<std::string>& paths,
        const ChannelMode& channelMode = ChannelMode::sumChannels());

    // The file read piece by piece and cut at pauses into chunks of at most `maxChunkLength`
    // samples, each handed out once more audio cannot change it, with at most
    // `maxBufferedChunks` handed out and not yet completed. The stream ends with a read error;
    // cancelling its consumer stops the reader. Throws WhisperError (loadAudioFailed) at once for
    // a non-positive duration or buffer size or a missing file.
    static Async::Channel<IncrementalFileChunk> incrementalChunks(
        const std::string& path, const ChannelMode& channelMode, double chunkDurationSeconds,
        int maxBufferedChunks, std::int64_t maxChunkLength,
        std::shared_ptr<VoiceActivityDetector> vad);

    // Up to `frameCount` frames from the file's position in its own format (mono files).
    static Audio::PCMBuffer readFramesFully(Audio::AudioFile& file, std::uint32_t frameCount);
    // `frameCount` frames (the rest of the file when absent) from the file's position, mixed
    // down and converted piece by piece through one streaming converter. Absent on failure.
    static std::optional<Audio::PCMBuffer> resampleAudio(Audio::AudioFile& file,
                                                         double toSampleRate, int channelCount,
                                                         const ChannelMode& channelMode,
                                                         std::optional<std::uint32_t> frameCount,
                                                         std::uint32_t maxReadFrameSize);
    // One channel, chosen or summed at the loudest chosen channel's peak. Absent on failure.
    static std::optional<Audio::PCMBuffer> convertToMono(const Audio::PCMBuffer& buffer,
                                                         const ChannelMode& mode);
    static std::optional<Audio::PCMBuffer> resampleAudio(const Audio::PCMBuffer& buffer,
                                                         double toSampleRate, int channelCount);
    // The whole buffer through the converter. Throws WhisperError (audioProcessingFailed).
    static Audio::PCMBuffer resampleBuffer(const Audio::PCMBuffer& buffer,
                                           Audio::AudioConverter& converter);
    // The first channel as an array, copied in pieces of `chunkSize`; the buffer is left silent.
    static std::vector<float> convertBufferToArray(Audio::PCMBuffer& buffer, int chunkSize);

    // The samples from `startAt`, cut or zero-padded to `toLength`, as a float32 [toLength]
    // array; absent (logged) when `startAt` lies outside the samples.
    static std::optional<TessaronCore::MLMultiArray> padOrTrimAudio(
        const std::vector<float>& audioArray, std::int64_t startAt, std::int64_t toLength,
        bool saveSegment = false);
    virtual std::optional<TessaronCore::MLMultiArray> padOrTrim(
        const std::vector<float>& audioArray, std::int64_t startAt, std::int64_t toLength);

    static float calculateAverageEnergy(const std::vector<float>& signal);
    static float calculateAverageEnergy(const float* samples, std::size_t count);
    static AudioEnergy calculateEnergy(const std::vector<float>& signal);
    // 0 at the reference level (−60 dBFS when absent), 1 at full scale, clamped to [0, 1].
    static float calculateRelativeEnergy(const std::vector<float>& signal,
                                         std::optional<float> reference);
    // One flag per frame: frame i measures [i × length, min(i × length + length + overlap, n))
    // and is voiced when its RMS is strictly above the threshold.
    static std::vector<bool> calculateVoiceActivityInChunks(const std::vector<float>& signal,
                                                            int chunkCount,
                                                            std::int64_t frameLengthSamples,
                                                            std::int64_t frameOverlapSamples,
                                                            float energyThreshold);
    // Whether the recent levels (one per 0.1 s buffer) hold voice above the threshold.
    static bool isVoiceDetected(const std::vector<float>& relativeEnergy, float nextBufferInSeconds,
                                float silenceThreshold);
    // The voiced ranges found by the default energy detector.
    static std::vector<SampleRange> calculateNonSilentChunks(const std::vector<float>& signal);
};

}  // namespace Murmora
