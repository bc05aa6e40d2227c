#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"

namespace TembraDesignSystem {

AudioSpineModel::AudioSpineModel(float micLevel, std::optional<float> systemLevel,
                                 std::int64_t elapsedSeconds, CaptureModeDisplay captureDisplay)
    : micLevel(micLevel),
      systemLevel(systemLevel),
      elapsedSeconds(elapsedSeconds),
      captureDisplay(std::move(captureDisplay)) {}

}  // namespace TembraDesignSystem
