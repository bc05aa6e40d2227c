#pragma once

// What the live recording spine shows besides the transcript: both legs' levels, the elapsed
// time, the capture line, whether the speech model is still being prepared and the echo hint.
// Main actor only; an unchanged value is stored without notifying anyone, so a view that reads
// only the elapsed time redraws at most once a second however fast the levels move.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/LiveRecording/CaptureModeDisplay.h"

namespace TembraDesignSystem {

// The elapsed-time texts of the live and recorder views.
struct ElapsedFormat {
    ElapsedFormat() = delete;
    // "%02d:%02d" of whole minutes (not reduced modulo 60) and seconds; negative counts read 00:00.
    static std::string minutesSeconds(std::int64_t seconds);
    // Minutes and seconds below an hour, "H:MM:SS" from an hour on; negative counts read 00:00.
    static std::string clock(std::int64_t seconds);
    // The offset of `atMs` from `sinceMs` as minutes and seconds; none when either is missing or
    // `atMs` comes first.
    static std::optional<std::string> offset(std::optional<std::int64_t> atMs,
                                             std::optional<std::int64_t> sinceMs);
};

// What the session rail reads of a running recording. Reads go through the observed properties,
// so a view holding only this interface is told of changes exactly as one holding the model.
class LiveSessionClockReading {
  public:
    virtual ~LiveSessionClockReading() = default;
    virtual std::string elapsedText() const = 0;
    // `captureDisplay` and `echoRiskHint` of the model (the model's properties keep those names).
    virtual CaptureModeDisplay currentCaptureDisplay() const = 0;
    virtual bool showsEchoRiskHint() const = 0;
};

class AudioSpineModel final : public LiveSessionClockReading {
  public:
    // A microphone-only desktop capture without degradation.
    static CaptureModeDisplay defaultCaptureDisplay();

    explicit AudioSpineModel(float micLevel = 0, std::optional<float> systemLevel = std::nullopt,
                             std::int64_t elapsedSeconds = 0,
                             CaptureModeDisplay captureDisplay = defaultCaptureDisplay(),
                             bool echoRiskHint = false);

    // Levels on the scale of the capture's level stream, neither clamped nor converted; no system
    // level while the capture has no system leg.
    UI::Published<float> micLevel;
    UI::Published<std::optional<float>> systemLevel;
    // Whole seconds since the session started, never negative.
    UI::Published<std::int64_t> elapsedSeconds;
    UI::Published<CaptureModeDisplay> captureDisplay;
    UI::Published<bool> isPreparingModel{false};
    UI::Published<bool> echoRiskHint;

    // Minutes and seconds of `elapsedSeconds`; reading it observes `elapsedSeconds`.
    std::string elapsedText() const override;
    CaptureModeDisplay currentCaptureDisplay() const override { return captureDisplay.get(); }
    bool showsEchoRiskHint() const override { return echoRiskHint.get(); }
};

}  // namespace TembraDesignSystem
