#pragma once

// What the live recording spine shows besides the transcript: both legs' levels, the elapsed
// time, the capture line, whether the speech model is still being prepared and the echo hint.
// Main actor only; an unchanged value is stored without notifying anyone.

#include <cstdint>
#include <optional>

#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/LiveRecording/CaptureModeDisplay.h"

namespace TembraDesignSystem {

class AudioSpineModel {
  public:
    AudioSpineModel(float micLevel, std::optional<float> systemLevel, std::int64_t elapsedSeconds,
                    CaptureModeDisplay captureDisplay);

    // Levels are 0 to 1; no system level while the system leg is not captured.
    UI::Published<float> micLevel;
    UI::Published<std::optional<float>> systemLevel;
    UI::Published<std::int64_t> elapsedSeconds;
    UI::Published<CaptureModeDisplay> captureDisplay;
    UI::Published<bool> isPreparingModel{false};
    UI::Published<bool> echoRiskHint{false};
};

}  // namespace TembraDesignSystem
