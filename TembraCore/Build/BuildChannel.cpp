#include "TembraCore/Build/BuildChannel.h"

namespace TembraCore {

std::string_view rawValue(BuildChannel channel) {
    switch (channel) {
        case BuildChannel::appStore:
            return "appstore";
        case BuildChannel::directDownload:
            return "direct";
    }
    return "direct";
}

std::optional<BuildChannel> buildChannelFromRawValue(std::string_view raw) {
    for (const BuildChannel channel : allBuildChannels) {
        if (rawValue(channel) == raw)
            return channel;
    }
    return std::nullopt;
}

BuildChannel resolveBuildChannel(std::optional<std::string_view> infoPlistValue) {
    if (infoPlistValue == rawValue(BuildChannel::appStore))
        return BuildChannel::appStore;
    return BuildChannel::directDownload;
}

}  // namespace TembraCore
