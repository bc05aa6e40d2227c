#include "Sonarith/Audio/AudioSampleSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "Platform/Audio/AudioConverter.h"
#include "Platform/Audio/AudioFile.h"

namespace Sonarith {

namespace {

constexpr std::uint32_t samplesPerRead = 16384;

// Copies the part of [offset, offset + count) that lies inside [0, total).
void copyWindow(const float* samples, std::int64_t total, float* destination, std::int64_t offset,
                std::int64_t count) {
    if (count <= 0 || total <= 0)
        return;
    offset = std::max<std::int64_t>(offset, 0);
    if (offset >= total)
        return;
    const std::int64_t copied = std::min(count, total - offset);
    std::memmove(destination, samples + offset, static_cast<std::size_t>(copied) * sizeof(float));
}

[[noreturn]] void throwSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

struct ScratchFile {
    int descriptor = -1;
    ~ScratchFile() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

void writeAll(int descriptor, const float* samples, std::size_t count) {
    const auto* bytes = reinterpret_cast<const char*>(samples);
    std::size_t left = count * sizeof(float);
    while (left > 0) {
        const ssize_t written = ::write(descriptor, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throwSystemError("Could not write the scratch samples");
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

// A file without a name in `folder`: unnamed from the start where the file system allows it, so
// nothing is left behind whatever happens to the process; otherwise unlinked right after creation.
int openScratchFile(const std::filesystem::path& folder) {
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0)
        return unnamed;
    std::string path = (folder / "sonarith-samples-XXXXXX").string();
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named < 0)
        throwSystemError("Could not create the scratch file");
    ::unlink(path.c_str());
    return named;
}

}  // namespace

void ArrayAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                         std::int64_t count) const {
    copyWindow(samples_.data(), sampleCount(), destination, offset, count);
}

std::unique_ptr<MappedAudioSampleSource> MappedAudioSampleSource::fromFile(
    const std::filesystem::path& audioFile, double sampleRate,
    const std::filesystem::path& scratchFolder, std::int64_t maxSamples) {
    Audio::AudioFile file(audioFile.string());
    const Audio::Format input = file.processingFormat();
    const Audio::Format mono{input.sampleRate, 1};
    Audio::AudioConverter converter(mono, Audio::Format{sampleRate, 1});

    ScratchFile scratch;
    scratch.descriptor = openScratchFile(scratchFolder);

    std::int64_t total = 0;
    const auto keep = [&](const Audio::PCMBuffer& converted) {
        total += converted.frameLength();
        if (total > maxSamples)
            throw Audio::Error("Recording is longer than " + std::to_string(maxSamples) +
                               " samples");
        writeAll(scratch.descriptor, converted.channel(0), converted.frameLength());
    };
    Audio::PCMBuffer frames(input, samplesPerRead);
    Audio::PCMBuffer mixed(mono, samplesPerRead);
    while (true) {
        file.read(frames, samplesPerRead);
        if (frames.frameLength() == 0)
            break;
        float* target = mixed.channel(0);
        std::fill_n(target, frames.frameLength(), 0.0f);
        for (int c = 0; c < input.channelCount; ++c) {
            const float* source = frames.channel(c);
            for (std::uint32_t i = 0; i < frames.frameLength(); ++i)
                target[i] += source[i] / static_cast<float>(input.channelCount);
        }
        mixed.setFrameLength(frames.frameLength());
        keep(converter.convert(mixed));
    }
    keep(converter.flush());

    const std::size_t bytes = static_cast<std::size_t>(total) * sizeof(float);
    const float* samples = nullptr;
    if (bytes > 0) {
        void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, scratch.descriptor, 0);
        if (mapped == MAP_FAILED)
            throwSystemError("Could not map the scratch samples");
        samples = static_cast<const float*>(mapped);
    }
    return std::unique_ptr<MappedAudioSampleSource>(
        new MappedAudioSampleSource(samples, total, bytes));
}

MappedAudioSampleSource::~MappedAudioSampleSource() {
    if (samples_ != nullptr)
        ::munmap(const_cast<float*>(samples_), mappedBytes_);
}

void MappedAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                          std::int64_t count) const {
    copyWindow(samples_, count_, destination, offset, count);
}

}  // namespace Sonarith
