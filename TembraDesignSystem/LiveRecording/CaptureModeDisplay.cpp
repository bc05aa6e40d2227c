#include "TembraDesignSystem/LiveRecording/CaptureModeDisplay.h"

namespace TembraDesignSystem {

CaptureModeDisplay CaptureModeDisplay::resolve(
    TembraCore::CaptureMode mode, std::optional<TembraCore::CaptureDegradation> degradation,
    CapturePlatform platform) {
    using Kind = TembraCore::CaptureDegradation::Kind;
    using TembraCore::CaptureMode;
    const bool dual = mode == CaptureMode::dualStream;
    if (degradation) {
        switch (degradation->kind) {
            case Kind::deviceChanged:
                return {"live.capture.deviceChanged", IconName::mic, Register::caution, dual, {}};
            case Kind::micProducingSilence:
                return {"live.capture.micSilent", IconName::micoff, Register::caution, dual,
                        SettingsSection::transcription};
            case Kind::micUnavailable:
                return {"live.capture.systemOnlyNoMic", IconName::micoff, Register::caution, false,
                        SettingsSection::transcription};
            case Kind::transcriptPersistFailing:
                return {"live.capture.persistFailing", IconName::warn, Register::caution, dual, {}};
            case Kind::lowDiskSpace:
                return {"live.capture.diskSpaceLow", IconName::warn, Register::caution, dual, {}};
            default:
                break;
        }
    }
    switch (mode) {
        case CaptureMode::dualStream:
            return {"live.capture.bothSides", IconName::video, Register::normal, true, {}};
        case CaptureMode::systemOnly:
            return {"live.capture.systemOnly", IconName::video, Register::normal, false, {}};
        case CaptureMode::micOnly:
            break;
    }
    if (platform == CapturePlatform::iOS)
        return {"live.capture.yourMic", IconName::mic, Register::normal, false, {}};
    if (!degradation)
        return {"live.capture.yourSideOnly", IconName::mic, Register::normal, false, {}};
    return {"live.capture.micOnlyUnavailable", IconName::micoff, Register::caution, false, {}};
}

}  // namespace TembraDesignSystem
