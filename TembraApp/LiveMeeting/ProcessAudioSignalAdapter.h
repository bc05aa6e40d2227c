#pragma once

// Watches which applications use audio and settles the meeting application that detection may
// offer to record: polls the audio processes, folds them into one snapshot per catalogued
// application, keeps the candidate the trust tiers qualify, and reports a change once that
// candidate has held for the dwell. The snapshots also serve auto-stop. Main actor only; build it
// with std::make_shared, since its poll loop holds it weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingAppSignals.h"

namespace TembraApp {

class ProcessAudioSignalAdapter : public std::enable_shared_from_this<ProcessAudioSignalAdapter> {
  public:
    static constexpr std::int64_t activePollMs = 5000;
    static constexpr std::int64_t quietPollMs = 30000;

    struct Dependencies {
        std::function<Async::Task<bool>()> shouldPoll;  // main actor
        // Any thread; none when the list of audio processes cannot be read.
        std::function<std::optional<std::vector<TembraCore::ProcessAudioReading>>()> readProcesses;
        std::function<std::optional<std::string>()> frontmostBundleId;  // main actor
        std::function<void()> onSettledChange;                          // main actor
        std::function<std::int64_t()> now;  // wall clock, ms since 1970; any thread
        Async::Clock* clock = nullptr;      // paces the polls; null: the continuous clock
    };

    explicit ProcessAudioSignalAdapter(Dependencies dependencies);
    ~ProcessAudioSignalAdapter();
    ProcessAudioSignalAdapter(const ProcessAudioSignalAdapter&) = delete;
    ProcessAudioSignalAdapter& operator=(const ProcessAudioSignalAdapter&) = delete;

    void start();
    // Stops polling and forgets everything it detected, without reporting a change.
    void stop();
    // One poll; answers the delay in ms before the next one.
    Async::Task<std::int64_t> poll();

    const std::optional<TembraCore::MeetingSignalCandidate>& settledCandidate() const {
        return settledCandidate_;
    }
    const std::vector<TembraCore::AudioActivitySnapshot>& snapshots() const { return snapshots_; }
    bool isPolling() const { return pollTask_.has_value(); }

  private:
    void clearSettled();
    void updateSettled(std::optional<TembraCore::MeetingSignalCandidate> candidate);
    void logQualifications();

    Dependencies deps_;
    TembraCore::TembraLogger log_{"detection"};
    std::optional<Async::TaskHandle<void>> pollTask_;
    TembraCore::MeetingSignalDwell dwell_;
    bool hasLoggedReadFailure_ = false;
    bool hasLoggedCapability_ = false;
    std::map<std::string, TembraCore::MeetingSignalQualification> loggedQualifications_;
    std::optional<TembraCore::MeetingSignalCandidate> settledCandidate_;
    std::vector<TembraCore::AudioActivitySnapshot> snapshots_;
};

}  // namespace TembraApp
