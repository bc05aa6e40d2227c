#pragma once

// The capture line of a live recording: which legs are captured, or what keeps one of them from
// working. A degradation that concerns the user decides the line; otherwise the mode does.

#include <optional>
#include <string>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"

namespace TembraDesignSystem {

// The settings section a capture line links to.
enum class CaptureSettingsRoute { transcription };

struct CaptureModeDisplay {
    enum class Register { normal, caution };

    std::string captureLineKey;  // a wording key
    IconName sourceIcon = IconName::video;
    Register lineRegister = Register::normal;
    bool isDualActive = false;
    std::optional<CaptureSettingsRoute> settingsRoute;

    static CaptureModeDisplay resolve(TembraCore::CaptureMode mode,
                                      std::optional<TembraCore::CaptureDegradation> degradation,
                                      bool isIOS);

    bool operator==(const CaptureModeDisplay&) const = default;
};

}  // namespace TembraDesignSystem
