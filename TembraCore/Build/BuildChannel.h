#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace TembraCore {

// How this copy of the application is distributed.
enum class BuildChannel { appStore, directDownload };

// The information key whose value names the channel.
inline constexpr std::string_view buildChannelInfoPlistKey = "TEMBRA_DISTRIBUTION_CHANNEL";

inline constexpr std::array<BuildChannel, 2> allBuildChannels = {BuildChannel::appStore,
                                                                 BuildChannel::directDownload};

// "appstore" or "direct".
std::string_view rawValue(BuildChannel channel);

// Exactly the two raw values, case-sensitive; anything else is no channel.
std::optional<BuildChannel> buildChannelFromRawValue(std::string_view raw);

// The channel named by the information value: only "appstore" means the application store;
// everything else, no value included, is a direct download.
BuildChannel resolveBuildChannel(std::optional<std::string_view> infoPlistValue);

}  // namespace TembraCore
