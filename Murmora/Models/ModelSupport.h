#pragma once

// Which models a device class may run and which one it runs by default: the support file published
// next to the models, merged with a table built into the engine.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Murmora {

struct ModelSupport {
    // The model the device class uses by default (`default` in the support file).
    std::string defaultModel;
    // Model names the device can run, in the order published.
    std::vector<std::string> supported;
    // Known model names the device cannot run; computed, never read from or written to JSON.
    std::vector<std::string> disabled;

    bool operator==(const ModelSupport&) const = default;
};

struct DeviceSupport {
    // A readable list of the class's chips; not used in matching.
    std::optional<std::string> chips;
    // Hardware identifier prefixes of the class, for example "Mac14" or "iPad13,1".
    std::vector<std::string> identifiers;
    ModelSupport models;

    bool operator==(const DeviceSupport&) const = default;
};

struct ModelSupportConfig {
    std::string repoName;
    std::string repoVersion;
    // The device classes after the merge with the built-in table.
    std::vector<DeviceSupport> deviceSupports;
    // Every name of every supported list, first occurrence first.
    std::vector<std::string> knownModels;
    // What a device no class matches gets.
    DeviceSupport defaultSupport;

    // Assembles a configuration from its published parts. A file of the model repository (one whose
    // name the built-in table's name contains) is merged with the built-in table unless
    // `includeFallback` is false; computed fields are always derived here.
    ModelSupportConfig(std::string repoName, std::string repoVersion,
                       std::vector<DeviceSupport> deviceSupports, bool includeFallback = true);

    // Reads the support file; throws CodingError when a required key is missing or of the wrong
    // kind. Computed fields in the file are ignored.
    static ModelSupportConfig fromJSON(std::string_view text);
    // The support file's form: only the published keys.
    std::string toJSON() const;

    // The models of the class whose identifier is the longest prefix of `deviceIdentifier` (the
    // first such class on a tie), or those of `defaultSupport`. Logs the outcome; never fails.
    ModelSupport supportForDevice(std::string_view deviceIdentifier) const;

    bool operator==(const ModelSupportConfig&) const = default;
};

namespace Constants {

inline constexpr std::string_view supportConfigFileName = "config.json";

// The table built into the engine, assembled without a merge; built once on first use.
const ModelSupportConfig& builtInSupportConfig();
const std::vector<std::string>& builtInKnownModels();

}  // namespace Constants

}  // namespace Murmora
