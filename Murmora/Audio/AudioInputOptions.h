#pragma once

// How audio files are read: which channels become the mono signal, and whether a file is read
// whole or piece by piece. Also the identity of an input device.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Murmora {

class ChannelMode {
  public:
    enum class Kind { specificChannel, sumChannels };

    // Keep only this channel (0-based).
    static ChannelMode specificChannel(int index) {
        return ChannelMode(Kind::specificChannel, index, {});
    }
    // Add up the listed channels; no list means every channel. An empty list is a list.
    static ChannelMode sumChannels(std::optional<std::vector<int>> channels = std::nullopt) {
        return ChannelMode(Kind::sumChannels, 0, std::move(channels));
    }

    Kind kind() const { return kind_; }
    int channel() const { return channel_; }
    const std::optional<std::vector<int>>& channels() const { return channels_; }

    // {"specificChannel":{"_0":i}}, {"sumChannels":{"_0":[...]}} or {"sumChannels":{}}.
    std::string toJSON() const;
    // Throws CodingError "Invalid number of keys found, expected one." unless exactly one of
    // the two keys is present.
    static ChannelMode fromJSON(std::string_view json);

    bool operator==(const ChannelMode&) const = default;

  private:
    ChannelMode(Kind kind, int channel, std::optional<std::vector<int>> channels)
        : kind_(kind), channel_(channel), channels_(std::move(channels)) {}

    Kind kind_;
    int channel_;
    std::optional<std::vector<int>> channels_;
};

struct AudioLoadingMode {
    enum class Kind { incremental, fullFile };

    static AudioLoadingMode incremental(double chunkDurationSeconds = 120,
                                        int maxBufferedChunks = 2) {
        return {Kind::incremental, chunkDurationSeconds, maxBufferedChunks};
    }
    static AudioLoadingMode fullFile() { return {Kind::fullFile, 0, 0}; }

    Kind kind = Kind::incremental;
    double chunkDurationSeconds = 120;
    int maxBufferedChunks = 2;

    bool operator==(const AudioLoadingMode&) const = default;
};

struct AudioInputOptions {
    ChannelMode channelMode = ChannelMode::sumChannels();
    AudioLoadingMode audioLoadingMode = AudioLoadingMode::incremental();

    bool operator==(const AudioInputOptions&) const = default;
};

struct AudioDevice {
    // The platform's identifier of the input device.
    std::uint32_t id = 0;
    std::string name;

    bool operator==(const AudioDevice&) const = default;
};

}  // namespace Murmora
