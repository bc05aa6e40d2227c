#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"

#include <cinttypes>
#include <cstdio>

namespace TembraDesignSystem {

std::string ElapsedFormat::minutesSeconds(std::int64_t seconds) {
    const std::int64_t total = seconds < 0 ? 0 : seconds;
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, total / 60, total % 60);
    return text;
}

std::string ElapsedFormat::clock(std::int64_t seconds) {
    const std::int64_t total = seconds < 0 ? 0 : seconds;
    char text[48];
    if (total < 3600) {
        std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, (total / 60) % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, total / 3600,
                      (total / 60) % 60, total % 60);
    }
    return text;
}

std::optional<std::string> ElapsedFormat::offset(std::optional<std::int64_t> atMs,
                                                 std::optional<std::int64_t> sinceMs) {
    if (!atMs || !sinceMs || *atMs < *sinceMs)
        return std::nullopt;
    // Unsigned, so two instants far apart cannot overflow the difference.
    const auto difference =
        static_cast<std::uint64_t>(*atMs) - static_cast<std::uint64_t>(*sinceMs);
    return minutesSeconds(static_cast<std::int64_t>(difference / 1000));
}

CaptureModeDisplay AudioSpineModel::defaultCaptureDisplay() {
    return CaptureModeDisplay::resolve(TembraCore::CaptureMode::micOnly, std::nullopt,
                                       CapturePlatform::macOS);
}

AudioSpineModel::AudioSpineModel(float micLevel, std::optional<float> systemLevel,
                                 std::int64_t elapsedSeconds, CaptureModeDisplay captureDisplay,
                                 bool echoRiskHint)
    : micLevel(micLevel),
      systemLevel(systemLevel),
      elapsedSeconds(elapsedSeconds),
      captureDisplay(std::move(captureDisplay)),
      echoRiskHint(echoRiskHint) {}

std::string AudioSpineModel::elapsedText() const {
    return ElapsedFormat::minutesSeconds(elapsedSeconds.get());
}

}  // namespace TembraDesignSystem
