#pragma once

// The machine's thermal pressure, shared by the streaming hop policy and the model selector.

#include <optional>
#include <string_view>

namespace TembraCore {

enum class ThermalState { nominal, fair, serious, critical };
inline constexpr ThermalState allThermalStates[] = {ThermalState::nominal, ThermalState::fair,
                                                    ThermalState::serious, ThermalState::critical};

std::string_view rawValue(ThermalState value);
// Exact raw text; any other text is no state.
std::optional<ThermalState> thermalStateFromRawValue(std::string_view raw);
inline bool isElevated(ThermalState state) {
    return state == ThermalState::serious || state == ThermalState::critical;
}

}  // namespace TembraCore
