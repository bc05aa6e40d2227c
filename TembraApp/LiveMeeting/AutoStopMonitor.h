#pragma once

// Offers to stop a running recording once the meeting is evidently over: the meeting application
// used during it has quit, or both sides have stayed silent for the user's window. An advisory
// card comes at half the window, a terminal card with a 30-second countdown at the full window,
// and the stop happens once when the countdown runs out or the user confirms. Everything reaches
// it through its dependencies. Main actor only; build it with std::make_shared, since its timers
// and card actions hold it weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/LiveMeeting/AutoStopToast.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/AutoStopPolicy.h"
#include "TembraCore/MeetingFlow/MeetingDetectionPreferences.h"

namespace TembraApp {

class AutoStopMonitor : public std::enable_shared_from_this<AutoStopMonitor> {
  public:
    static constexpr std::int64_t recordingPassMs = 5000;
    static constexpr std::int64_t idlePassMs = 15000;
    static constexpr std::int64_t countdownRefreshMs = 100;

    struct Dependencies {
        std::function<Async::Task<TembraCore::MeetingDetectionPreferences>()> preferences;
        std::function<bool()> isRecording;
        std::function<bool()> isPaused;
        std::function<CaptureRegister()> captureRegister;
        std::function<std::vector<TembraCore::AudioActivitySnapshot>()> audioSnapshots;
        std::function<Async::Task<TembraCore::CaptureAudibilitySnapshot>()> audibility;
        std::function<Async::Task<void>()> stopRecording;
        std::function<void()> turnOffAutoStop;
        // Shows the card, or hides it when given nothing.
        std::function<void(std::optional<AutoStopToastPresentation>)> present;
        std::function<std::int64_t()> now;  // wall clock, ms since 1970
        Async::Clock::Duration advisoryDisplay = std::chrono::seconds(20);
        std::function<std::optional<std::string>()> currentRecordingTitle;
        std::function<void()> presentMainWindow;
        Async::Clock::Duration confirmationDisplay = std::chrono::seconds(8);
        Async::Clock* clock = nullptr;  // paces passes and timers; null: the continuous clock
    };

    explicit AutoStopMonitor(Dependencies dependencies);
    ~AutoStopMonitor();
    AutoStopMonitor(const AutoStopMonitor&) = delete;
    AutoStopMonitor& operator=(const AutoStopMonitor&) = delete;

    void start();
    void stop();

    // One pass; answers the delay in ms before the next.
    Async::Task<std::int64_t> evaluate();

    // The card's actions.
    void veto();
    void confirmStop();
    void turnOff();
    void withdrawConfirmation();
    void openFromConfirmation();
    void engagementChanged(bool engaged);

    const TembraCore::AutoStopSurface& surface() const { return surface_; }
    bool hasConfirmation() const { return confirmation_.has_value(); }
    bool hasRequestedStop() const { return hasRequestedStop_; }

  private:
    struct StoppedConfirmation {
        AutoStopToastKind kind;
        CaptureRegister captureRegister = CaptureRegister::meeting;
    };

    void trackAssociation(bool recording, const std::vector<TembraCore::AudioActivitySnapshot>&,
                          std::int64_t now);
    void trackSilenceStretch(const std::optional<TembraCore::AutoStopPolicy::SilenceReading>&);
    void resetTracking();
    void apply(const TembraCore::AutoStopDecision& decision,
               std::optional<std::int64_t> reasonSeconds, std::int64_t now);
    void render(std::int64_t now);
    std::optional<AutoStopToastKind> offerKind(std::int64_t now) const;
    void startRetirement();
    void retireAdvisory();
    void startCountdown();
    void performStop();
    void startConfirmationTimer();
    void dismissOffer();
    void presentConfirmation();
    // Runs `action` on the main actor after `delay` unless cancelled first.
    Async::TaskHandle<void> after(Async::Clock::Duration delay,
                                  std::function<void(AutoStopMonitor&)> action);
    static void cancel(std::optional<Async::TaskHandle<void>>& task);

    Dependencies deps_;
    TembraCore::TembraLogger log_{"detection"};
    TembraCore::AutoStopSurface surface_;
    std::optional<AutoStopToastReason> offerReason_;
    std::optional<CaptureRegister> offerRegister_;
    std::optional<Async::TaskHandle<void>> evaluateTask_;
    std::optional<Async::TaskHandle<void>> countdownTask_;
    std::optional<Async::TaskHandle<void>> retirementTask_;
    std::optional<StoppedConfirmation> confirmation_;
    std::optional<Async::TaskHandle<void>> confirmationTask_;
    bool wasRecording_ = false;
    TembraCore::AutoStopAssociationTracker association_;
    bool silenceStretchRunning_ = false;
    std::optional<std::int64_t> lastSilenceMs_;
    std::optional<std::int64_t> vetoedAtMs_;
    bool hasRequestedStop_ = false;
    std::optional<std::int64_t> advisoryRetiredAtMs_;
};

}  // namespace TembraApp
