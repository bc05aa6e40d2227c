#include "Platform/Audio/AudioFile.h"

#include <sndfile.h>

#include <vector>

namespace Audio {

struct AudioFile::Handle {
    SNDFILE* file = nullptr;
    std::vector<float> interleaved;
};

AudioFile::AudioFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
    SF_INFO info{};
    handle_->file = sf_open(path.c_str(), SFM_READ, &info);
    if (!handle_->file)
        throw Error("cannot open audio file " + path + ": " + sf_strerror(nullptr));
    // Integer sources are scaled to [-1, 1); float sources keep their values.
    sf_command(handle_->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    format_ = Format{static_cast<double>(info.samplerate), info.channels};
    length_ = info.frames;
}

AudioFile::~AudioFile() {
    if (handle_->file)
        sf_close(handle_->file);
}

void AudioFile::setFramePosition(std::int64_t frame) {
    if (frame < 0 || frame > length_)
        throw Error("frame position outside the file");
    if (sf_seek(handle_->file, frame, SEEK_SET) < 0)
        throw Error(std::string("cannot seek in audio file: ") + sf_strerror(handle_->file));
    position_ = frame;
}

void AudioFile::read(PCMBuffer& buffer, std::uint32_t frames) {
    if (buffer.format() != format_ || buffer.frameCapacity() < frames)
        throw Error("read buffer does not fit the file's processing format");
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
