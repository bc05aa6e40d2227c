#pragma once

#include <cstdint>
#include <optional>

namespace TembraCore {

// One observation of how the microphone capture is bound, in platform device identifiers.
struct MicBindingObservation {
    using DeviceID = std::optional<std::uint32_t>;
    enum class Kind { chosen, osDefault };

    Kind kind = Kind::osDefault;
    // chosen: the device the user's choice resolves to now, the device the capture was bound to,
    // the device the engine really uses.
    DeviceID resolvedDeviceID;
    DeviceID boundDeviceID;
    DeviceID engineDeviceID;
    // osDefault: the default input when the capture was bound, and now.
    DeviceID previousDeviceID;
    DeviceID currentDeviceID;

    static MicBindingObservation chosen(DeviceID resolved, DeviceID bound, DeviceID engine) {
        return {Kind::chosen, resolved, bound, engine, std::nullopt, std::nullopt};
    }
    static MicBindingObservation osDefault(DeviceID previous, DeviceID current) {
        return {Kind::osDefault, std::nullopt, std::nullopt, std::nullopt, previous, current};
    }
    bool operator==(const MicBindingObservation&) const = default;
};

enum class MicRebuildDecision { none, deviceChanged, engineLeftChosenDevice };

// Whether the microphone's audio engine must be rebuilt after a device change.
namespace MicRebuildPolicy {
MicRebuildDecision decide(const MicBindingObservation& observation);
inline bool needsRebuild(const MicBindingObservation& observation) {
    return decide(observation) != MicRebuildDecision::none;
}
}  // namespace MicRebuildPolicy

}  // namespace TembraCore
