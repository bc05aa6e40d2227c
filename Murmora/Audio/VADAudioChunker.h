#pragma once

// Cuts long audio into chunks of at most one model window, each cut in the middle of the longest
// pause in the second half of its window, and puts the chunks' results back on the whole audio's
// time line.

#include <memory>
#include <optional>
#include <vector>

#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/TranscriptionOutcome.h"
#include "Murmora/Core/TranscriptionRecords.h"

namespace Murmora {

class AudioChunking {
  public:
    virtual ~AudioChunking() = default;
    // Chunks in time order. Throws WhisperError (audioProcessingFailed) for a clip that starts
    // beyond the audio.
    virtual std::vector<AudioChunk> chunkAll(
        const std::vector<float>& audioArray, std::int64_t maxChunkLength,
        const std::optional<DecodingOptions>& decodeOptions) = 0;

    // One outcome per chunk, in chunk order: the successful results, shifted in place by their
    // chunk's sample offset; failed chunks are logged and left out.
    std::vector<std::shared_ptr<TranscriptionResult>> updateSeekOffsetsForResults(
        const std::vector<TranscriptionOutcome>& chunkedResults,
        const std::vector<AudioChunk>& audioChunks) const;
};

class VADAudioChunker : public AudioChunking {
  public:
    // Without a detector, the default EnergyVAD.
    explicit VADAudioChunker(std::int64_t windowPadding = 16000,
                             std::shared_ptr<VoiceActivityDetector> vad = nullptr);

    std::int64_t windowPadding() const { return windowPadding_; }
    const VoiceActivityDetector& vad() const { return *vad_; }

    // Where a chunk of the window [start, end) ends: the middle frame of the longest pause in the
    // window's second half, or `end` when it has none.
    virtual std::int64_t cutPoint(const std::vector<float>& samples, std::int64_t start,
                                  std::int64_t end) const;

    // A rest of `windowPadding` samples or fewer after the last cut becomes a chunk of its own,
    // so no audio of a clip is left untranscribed. A clip that starts beyond the audio throws;
    // one that only ends beyond it ends with the audio.
    std::vector<AudioChunk> chunkAll(const std::vector<float>& audioArray,
                                     std::int64_t maxChunkLength,
                                     const std::optional<DecodingOptions>& decodeOptions) override;

  private:
    std::int64_t windowPadding_;
    std::shared_ptr<VoiceActivityDetector> vad_;
};

}  // namespace Murmora
