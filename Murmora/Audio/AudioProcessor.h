#pragma once

// The audio stage: audio files of any format, rate and channel count become 16 kHz mono float
// samples, samples become the model's fixed window, measures over samples in −1…1 (energies,
// levels relative to a reference, per-frame voice flags, recent voice and speech ranges), and live
// capture from an input device of the sound server with one energy entry per captured buffer.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Murmora/Audio/AudioInputOptions.h"
#include "Murmora/Audio/AudioProcessing.h"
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

// The energy of one captured buffer: its level relative to the quietest recent buffers, and its
// root mean square, largest and smallest magnitude.
struct BufferEnergy {
    float rel = 0;
    float avg = 0;
    float max = 0;
    float min = 0;
    bool operator==(const BufferEnergy&) const = default;
};

class AudioCaptureEngine;

class AudioProcessor : public AudioProcessing {
  public:
    AudioProcessor();
    // Stops capture first, so no buffer arrives while the processor goes away.
    ~AudioProcessor() override;
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;

    // Capture state. Buffers arrive on the sound server's thread while the owner reads from
    // others: every read below is a consistent copy.
    std::optional<std::uint32_t> lastInputDevice() const;
    bool hasAudioEngine() const;
    std::vector<float> audioSamples() const override;
    std::vector<BufferEnergy> audioEnergy() const;
    std::vector<float> relativeEnergy() const override;
    int relativeEnergyWindow() const override;
    // At least 1 (the progress line divides by it together with `minBufferLength`).
    void setRelativeEnergyWindow(int window) override;
    AudioBufferCallback audioBufferCallback() const;
    void setAudioBufferCallback(AudioBufferCallback callback);
    // The capture buffer size in frames (1600 = 0.1 s at 16 kHz); at least 1, applied at the
    // next start.
    int minBufferLength() const;
    void setMinBufferLength(int length);
    bool isInputSuppressed() const;
    // While set, captured buffers count as silence of the same length.
    void setInputSuppressed(bool suppressed);

    void purgeAudioSamples(std::size_t keepingLast) override;
    void startRecordingLive(std::optional<std::uint32_t> inputDeviceID = std::nullopt,
                            AudioBufferCallback callback = {}) override;
    Async::Channel<std::vector<float>> startStreamingRecordingLive(
        std::optional<std::uint32_t> inputDeviceID = std::nullopt) override;
    void pauseRecording() override;
    void stopRecording() override;
    void resumeRecordingLive(std::optional<std::uint32_t> inputDeviceID = std::nullopt,
                             AudioBufferCallback callback = {}) override;

    // One captured buffer of 16 kHz mono samples: appended with its energy entry, handed to the
    // callback, and the running size logged every `minBufferLength` × `relativeEnergyWindow`
    // samples. Called on the capture thread.
    void processBuffer(const std::vector<float>& samples);

    // The sound server's input devices (sources with at least one channel), in server order;
    // empty (logged) when the server cannot be reached.
    static std::vector<AudioDevice> getAudioDevices();
    // Whether the sound server lets us record: there is no separate capture permission, so an
    // answering server counts as consent and a refused connection as a denial.
    static Async::Task<bool> requestRecordPermission();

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
    std::optional<TessaronCore::MLMultiArray> padOrTrim(const std::vector<float>& audioArray,
                                                        std::int64_t startAt,
                                                        std::int64_t toLength) override;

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

  private:
    struct SelfReference;

    // A started capture on the device, delivering to `processBuffer`. Throws.
    std::unique_ptr<AudioCaptureEngine> setupEngine(std::optional<std::uint32_t> inputDeviceID);
    void clearCapturedAudio();

    // Serialises start, pause, resume and stop; never taken on the capture thread.
    mutable std::mutex engineMutex_;
    // Guards the captured state, which the capture thread writes.
    mutable std::mutex mutex_;
    std::optional<std::uint32_t> lastInputDevice_;
    std::unique_ptr<AudioCaptureEngine> audioEngine_;
    std::vector<float> audioSamples_;
    std::vector<BufferEnergy> audioEnergy_;
    int relativeEnergyWindow_ = 20;
    AudioBufferCallback audioBufferCallback_;
    int minBufferLength_ = 1600;
    bool isInputSuppressed_ = false;
    // Lets a stream's termination handler reach the processor only while it exists.
    std::shared_ptr<SelfReference> self_;
};

}  // namespace Murmora
