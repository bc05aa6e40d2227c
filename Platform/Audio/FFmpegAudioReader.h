#pragma once

// Decodes the audio files libsndfile cannot open (M4A/AAC and the other containers FFmpeg reads)
// as float frames with frame-accurate positions.
//
// Length: the frames the decoder gives for the packets, less what the packets' side data asks to
// skip (encoder priming) or discard, and never more than the stream's declared duration. For
// M4A/MP4 this is exactly the encoded source's length: the edit list removes the AAC priming and
// the declared duration drops the padding of the last frame. Raw ADTS (.aac) files declare
// nothing, so their length keeps the encoder's priming (1024 frames for FFmpeg's AAC encoder) and
// the last frame's padding: at most 2048 frames more than the source.
//
// Seeking decodes from a little before the target and discards up to it, so the frames read
// after a seek are those a front-to-back read gives at that position (AAC noise substitution
// aside, which draws fresh noise). Containers whose time stamps are coarser than a frame
// (Matroska counts milliseconds) are decoded once at opening to count their frames, and seek by
// decoding on from the start.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Audio/PCMBuffer.h"

namespace Audio {

class FFmpegAudioReader {
  public:
    // Throws Error with FFmpeg's reason when the file has no decodable audio stream.
    explicit FFmpegAudioReader(const std::string& path);
    ~FFmpegAudioReader();
    FFmpegAudioReader(const FFmpegAudioReader&) = delete;
    FFmpegAudioReader& operator=(const FFmpegAudioReader&) = delete;

    const Format& format() const;
    std::int64_t length() const;
    // The next read starts at `frame` (0 ≤ frame ≤ length). Throws Error on a decoding failure.
    void seek(std::int64_t frame);
    // Decodes up to `frames` frames into the start of `buffer`'s channels and returns how many;
    // fewer only at the end of the file. A stream that ends a little before its measured length
    // (at most a pre-roll) is filled with silence up to it; one that ends further short ends
    // there. Throws Error on a decoding failure.
    std::uint32_t read(PCMBuffer& buffer, std::uint32_t frames);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Audio
