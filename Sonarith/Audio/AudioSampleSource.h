#pragma once

// A whole recording as mono float samples at a rate agreed between producer and reader, read
// window by window: in memory, or from a memory-mapped scratch file for recordings too long to
// hold twice.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace Sonarith {

class AudioSampleSource {
  public:
    virtual ~AudioSampleSource() = default;
    virtual std::int64_t sampleCount() const = 0;
    // Copies min(count, sampleCount − offset) samples from `offset` (a negative offset counts as
    // 0) to the start of `destination`; nothing for count ≤ 0 or an offset at or past the end.
    // Elements of `destination` past the copied ones are left as they are.
    virtual void copySamples(float* destination, std::int64_t offset, std::int64_t count) const = 0;
};

class ArrayAudioSampleSource final : public AudioSampleSource {
  public:
    explicit ArrayAudioSampleSource(std::vector<float> samples) : samples_(std::move(samples)) {}

    const std::vector<float>& samples() const { return samples_; }
    std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

  private:
    std::vector<float> samples_;
};

// The samples of an audio file, mixed to mono and converted to `sampleRate` through the streaming
// resampler, kept in an unlinked scratch file in `scratchFolder` and mapped read-only. Throws
// Audio::Error when the file cannot be decoded and std::system_error when the scratch file cannot
// be written or mapped. At most `maxSamples` samples are kept; a longer recording is refused.
class MappedAudioSampleSource final : public AudioSampleSource {
  public:
    static constexpr std::int64_t defaultMaxSamples = std::int64_t{16000} * 60 * 60 * 8;

    static std::unique_ptr<MappedAudioSampleSource> fromFile(
        const std::filesystem::path& audioFile, double sampleRate,
        const std::filesystem::path& scratchFolder = std::filesystem::temp_directory_path(),
        std::int64_t maxSamples = defaultMaxSamples);

    ~MappedAudioSampleSource() override;
    MappedAudioSampleSource(const MappedAudioSampleSource&) = delete;
    MappedAudioSampleSource& operator=(const MappedAudioSampleSource&) = delete;

    std::int64_t sampleCount() const override { return count_; }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

  private:
    MappedAudioSampleSource(const float* samples, std::int64_t count, std::size_t mappedBytes)
        : samples_(samples), count_(count), mappedBytes_(mappedBytes) {}

    const float* samples_;
    std::int64_t count_;
    std::size_t mappedBytes_;
};

}  // namespace Sonarith
