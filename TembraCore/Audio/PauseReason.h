#pragma once

#include <string_view>

namespace TembraCore {

// Why a recording is paused.
enum class PauseReason { user, interruption, thermal, transcriptionFailed };

constexpr std::string_view rawValue(PauseReason reason) {
    switch (reason) {
        case PauseReason::user:
            return "user";
        case PauseReason::interruption:
            return "interruption";
        case PauseReason::thermal:
            return "thermal";
        case PauseReason::transcriptionFailed:
            return "transcriptionFailed";
    }
    return {};
}

}  // namespace TembraCore
