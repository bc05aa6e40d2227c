#include "Platform/Audio/AudioFile.h"

#include <sndfile.h>

#include <vector>

#include "Platform/Audio/FFmpegAudioReader.h"

namespace Audio {

// libsndfile reads WAV, FLAC, Ogg and MP3 exactly and cheaply; FFmpeg takes what it cannot open.
struct AudioFile::Handle {
    SNDFILE* file = nullptr;
    std::vector<float> interleaved;
    std::unique_ptr<FFmpegAudioReader> decoder;
};

AudioFile::AudioFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
    SF_INFO info{};
    handle_->file = sf_open(path.c_str(), SFM_READ, &info);
    if (handle_->file) {
        // Integer sources are scaled to [-1, 1); float sources keep their values.
        sf_command(handle_->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        format_ = Format{static_cast<double>(info.samplerate), info.channels};
        length_ = info.frames;
        return;
    }
    const std::string sndfileReason = sf_strerror(nullptr);
    try {
        handle_->decoder = std::make_unique<FFmpegAudioReader>(path);
    } catch (const Error& error) {
        throw Error("cannot open audio file " + path + ": " + sndfileReason + "; " + error.what());
    }
    format_ = handle_->decoder->format();
    length_ = handle_->decoder->length();
}

AudioFile::~AudioFile() {
    if (handle_->file)
        sf_close(handle_->file);
}

void AudioFile::setFramePosition(std::int64_t frame) {
    if (frame < 0 || frame > length_)
        throw Error("frame position outside the file");
    if (handle_->decoder) {
        handle_->decoder->seek(frame);
    } else if (sf_seek(handle_->file, frame, SEEK_SET) < 0) {
        throw Error(std::string("cannot seek in audio file: ") + sf_strerror(handle_->file));
    }
    position_ = frame;
}

void AudioFile::read(PCMBuffer& buffer, std::uint32_t frames) {
    if (buffer.format() != format_ || buffer.frameCapacity() < frames)
        throw Error("read buffer does not fit the file's processing format");
    if (handle_->decoder) {
        const std::uint32_t read = handle_->decoder->read(buffer, frames);
        buffer.setFrameLength(read);
        position_ += read;
        return;
    }
    const int channels = format_.channelCount;
    std::vector<float>& interleaved = handle_->interleaved;
    interleaved.resize(static_cast<std::size_t>(frames) * channels);
    const sf_count_t read = sf_readf_float(handle_->file, interleaved.data(), frames);
    if (read < 0 || (read < static_cast<sf_count_t>(frames) && sf_error(handle_->file)))
        throw Error(std::string("cannot decode audio file: ") + sf_strerror(handle_->file));
    for (int c = 0; c < channels; ++c) {
        float* target = buffer.channel(c);
        for (sf_count_t i = 0; i < read; ++i)
            target[i] = interleaved[static_cast<std::size_t>(i) * channels + c];
    }
    buffer.setFrameLength(static_cast<std::uint32_t>(read));
    position_ += read;
}

}  // namespace Audio
