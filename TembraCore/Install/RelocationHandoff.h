#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// What a copy that moved the application passes to the copy it relaunches: which process is
// quitting, and which volume to eject once it has quit.
struct RelocationHandoff {
    static constexpr std::string_view relocatedFromPidFlag = "--tembra-relocated-from-pid";
    static constexpr std::string_view ejectVolumeFlag = "--tembra-eject-volume";

    std::int32_t fromPid = 0;
    std::optional<std::filesystem::path> ejectVolume;

    // The process arguments for the relaunched copy.
    std::vector<std::string> arguments() const;

    // Reads a hand-off from the whole argument list (program path first); nothing when the pid
    // flag is missing or not followed by a signed 32-bit decimal number.
    static std::optional<RelocationHandoff> fromArguments(
        const std::vector<std::string>& arguments);

    bool operator==(const RelocationHandoff&) const = default;
};

}  // namespace TembraCore
