#pragma once

// The capture line of a live recording: which legs are captured, or what keeps one of them from
// working. A degradation that concerns the user decides the line; otherwise the mode does.

#include <optional>
#include <string>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"

namespace TembraDesignSystem {

// The platform whose wording a capture line takes. The desktop takes the `macOS` rows: it captures
// both legs and words a microphone-only capture as a fallback; `iOS` has no system leg at all.
enum class CapturePlatform { macOS, iOS };

struct CaptureModeDisplay {
    enum class Register { normal, caution };

    std::string captureLineKey;  // a wording key
    IconName sourceIcon = IconName::video;
    Register lineRegister = Register::normal;  // `register` is a keyword
    bool isDualActive = false;
    std::optional<SettingsSection> settingsRoute;  // the settings section the line links to

    static CaptureModeDisplay resolve(TembraCore::CaptureMode mode,
                                      std::optional<TembraCore::CaptureDegradation> degradation,
                                      CapturePlatform platform);

    bool operator==(const CaptureModeDisplay&) const = default;
};

}  // namespace TembraDesignSystem
