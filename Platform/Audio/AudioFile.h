#pragma once

// An audio file opened for reading as float, non-interleaved frames, whatever its container and
// encoding (WAV, FLAC, Ogg and MP3 through libsndfile; M4A/AAC and the other containers FFmpeg
// reads through FFmpeg, see FFmpegAudioReader.h for their length and seeking).

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Audio/PCMBuffer.h"

namespace Audio {

class AudioFile {
  public:
    // Throws Error with the decoder's reason when the file cannot be opened or decoded.
    explicit AudioFile(const std::string& path);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // The processing format: the file's rate and channel count, as float frames.
    const Format& processingFormat() const { return format_; }
    // Frames in the file.
    std::int64_t length() const { return length_; }
    std::int64_t framePosition() const { return position_; }
    // Throws Error outside [0, length].
    void setFramePosition(std::int64_t frame);

    // Reads up to `frames` frames from the current position into the start of `buffer` (whose
    // format must be the processing format and capacity at least `frames`), sets its frame length
    // to the frames read and advances the position. Fewer frames are read at the end of the
    // file. Throws Error on a decoding failure.
    void read(PCMBuffer& buffer, std::uint32_t frames);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    Format format_;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
};

}  // namespace Audio
