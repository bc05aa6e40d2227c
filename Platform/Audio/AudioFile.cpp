#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/ByteOrder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Platform/Audio/FFmpegAudioReader.h"

namespace Audio {

namespace {

// What real recordings use; a header outside it is damaged or crafted, and a rate of a few hertz
// would make a small file stand for days of audio.
constexpr int minimumSampleRate = 1000;
constexpr int maximumSampleRate = 768000;
constexpr int maximumChannelCount = 64;

// A WAV file walks its chunks to the format chunk; more than this many chunks before it is not a
// file anyone recorded.
constexpr int maximumChunksBeforeFormat = 1024;

constexpr std::uint16_t wavePCM = 1;
constexpr std::uint16_t waveFloat = 3;
constexpr std::uint16_t waveExtensible = 0xFFFE;

bool readAt(int descriptor, void* target, std::size_t size, std::int64_t offset) {
    return ::pread(descriptor, target, size, offset) == static_cast<ssize_t>(size);
}

// The sample layout of a PCM or float WAV's format chunk: libsndfile reads samples of whole
// bytes, so a bit depth that is not one of those (a 7-bit file, say) would come out as noise.
void checkWaveSampleLayout(int descriptor, const std::string& path) {
    std::array<unsigned char, 12> riff{};
    if (!readAt(descriptor, riff.data(), riff.size(), 0))
        return;
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return;
    std::int64_t offset = 12;
    for (int chunk = 0; chunk < maximumChunksBeforeFormat; ++chunk) {
        std::array<unsigned char, 8> header{};
        if (!readAt(descriptor, header.data(), header.size(), offset))
            return;
        const std::uint32_t size = littleEndian32(header.data() + 4);
        if (std::memcmp(header.data(), "fmt ", 4) != 0) {
            // Chunks are padded to an even size.
            offset += 8 + std::int64_t(size) + (size & 1);
            continue;
        }
        std::array<unsigned char, 24> format{};
        if (size < 16 ||
            !readAt(descriptor, format.data(), std::min<std::size_t>(size, 24), offset + 8))
            return;
        std::uint16_t tag = littleEndian16(format.data());
        const std::uint16_t channels = littleEndian16(format.data() + 2);
        const std::uint16_t blockAlign = littleEndian16(format.data() + 12);
        const std::uint16_t bits = littleEndian16(format.data() + 14);
        if (tag == waveExtensible) {
            if (size < 24)
                return;
            // The sample format of an extensible file is the first two bytes of its sub-format
            // identifier; its valid bits sit left-aligned in `bits` and read correctly.
            std::array<unsigned char, 2> subFormat{};
            if (!readAt(descriptor, subFormat.data(), subFormat.size(), offset + 8 + 24))
                return;
            tag = littleEndian16(subFormat.data());
        }
        const bool pcm = tag == wavePCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        const bool floating = tag == waveFloat && (bits == 32 || bits == 64);
        if ((tag == wavePCM || tag == waveFloat) &&
            (!(pcm || floating) || blockAlign != channels * (bits / 8)))
            throw Error("cannot open audio file " + path + ": " + std::to_string(bits) +
                        "-bit samples in " + std::to_string(blockAlign) +
                        "-byte frames are not a sample layout it reads");
        return;
    }
}

void checkFormat(const Format& format, const std::string& path) {
    if (!(format.sampleRate >= minimumSampleRate && format.sampleRate <= maximumSampleRate))
        throw Error("cannot open audio file " + path + ": a sample rate of " +
                    std::to_string(format.sampleRate) + " Hz is outside " +
                    std::to_string(minimumSampleRate) + "–" + std::to_string(maximumSampleRate) +
                    " Hz");
    if (format.channelCount < 1 || format.channelCount > maximumChannelCount)
        throw Error("cannot open audio file " + path + ": " + std::to_string(format.channelCount) +
                    " channels is outside 1–" + std::to_string(maximumChannelCount));
}

// A descriptor for reading `path`, which must be a regular file: a FIFO or a device named like an
// audio file would block the reader or never end. Opening does not block on a FIFO.
int openRegularFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw Error("cannot open audio file " + path + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw Error("cannot open audio file " + path + ": not a regular file");
    }
    // Reads of a regular file never wait anyway; clearing the flag keeps the decoders' view plain.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

}  // namespace

// libsndfile reads WAV, FLAC, Ogg and MP3 exactly and cheaply; FFmpeg takes what it cannot open.
struct AudioFile::Handle {
    int descriptor = -1;
    SNDFILE* file = nullptr;
    std::vector<float> interleaved;
    std::unique_ptr<FFmpegAudioReader> decoder;
    // Set once libsndfile fails part-way: what decoded before stays, and the file ends there.
    bool ended = false;

    ~Handle() {
        if (file)
            sf_close(file);
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

AudioFile::AudioFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
    handle_->descriptor = openRegularFile(path);
    checkWaveSampleLayout(handle_->descriptor, path);
    SF_INFO info{};
    handle_->file = sf_open_fd(handle_->descriptor, SFM_READ, &info, SF_FALSE);
    if (handle_->file) {
        // Integer sources are scaled to [-1, 1); float sources keep their values.
        sf_command(handle_->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        format_ = Format{static_cast<double>(info.samplerate), info.channels};
        length_ = info.frames;
        checkFormat(format_, path);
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
    checkFormat(format_, path);
}

AudioFile::~AudioFile() = default;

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
    if (handle_->ended) {
        buffer.setFrameLength(0);
        return;
    }
    const int channels = format_.channelCount;
    std::vector<float>& interleaved = handle_->interleaved;
    interleaved.resize(static_cast<std::size_t>(frames) * channels);
    sf_count_t read = sf_readf_float(handle_->file, interleaved.data(), frames);
    if (read < 0 || (read < static_cast<sf_count_t>(frames) && sf_error(handle_->file))) {
        // A cut or damaged stream (a truncated FLAC loses sync) keeps what decoded before the
        // damage, as other players do; a file that decodes to nothing at all is refused.
        if (read <= 0 && position_ == 0)
            throw Error(std::string("cannot decode audio file: ") + sf_strerror(handle_->file));
        handle_->ended = true;
        read = std::max<sf_count_t>(read, 0);
    }
    for (int c = 0; c < channels; ++c) {
        float* target = buffer.channel(c);
        for (sf_count_t i = 0; i < read; ++i)
            target[i] = interleaved[static_cast<std::size_t>(i) * channels + c];
    }
    buffer.setFrameLength(static_cast<std::uint32_t>(read));
    position_ += read;
}

}  // namespace Audio
