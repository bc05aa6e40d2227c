#include "TembraApp/LiveMeeting/ProcessAudioSignalAdapter.h"

#include <algorithm>

namespace TembraApp {

namespace process_audio_signal_detail {

Async::Task<void> pollLoop(std::weak_ptr<ProcessAudioSignalAdapter> weak, Async::Clock* clock) {
    while (true) {
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        std::int64_t delayMs = 0;
        {
            const auto adapter = weak.lock();
            if (!adapter)
                co_return;
            delayMs = co_await adapter->poll();
        }
        try {
            co_await Async::sleep(*clock, std::chrono::milliseconds(delayMs));
        } catch (const Async::CancellationError&) {
            co_return;
        }
        co_await Async::enterMainActor();
    }
}

}  // namespace process_audio_signal_detail

using namespace TembraCore;

ProcessAudioSignalAdapter::ProcessAudioSignalAdapter(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
    if (!deps_.clock)
        deps_.clock = &Async::ContinuousClock::shared();
}

ProcessAudioSignalAdapter::~ProcessAudioSignalAdapter() {
    if (pollTask_)
        pollTask_->cancel();
}

void ProcessAudioSignalAdapter::start() {
    if (pollTask_)
        return;
    std::weak_ptr<ProcessAudioSignalAdapter> weak = weak_from_this();
    pollTask_ = Async::spawn(Async::MainActor::executor(), [weak, clock = deps_.clock] {
        return process_audio_signal_detail::pollLoop(weak, clock);
    });
}

void ProcessAudioSignalAdapter::stop() {
    if (pollTask_)
        pollTask_->cancel();
    pollTask_.reset();
    dwell_ = MeetingSignalDwell();
    settledCandidate_.reset();
    snapshots_.clear();
    hasLoggedReadFailure_ = false;
    hasLoggedCapability_ = false;
    loggedQualifications_.clear();
}

Async::Task<std::int64_t> ProcessAudioSignalAdapter::poll() {
    const auto self = shared_from_this();
    const bool wanted = co_await deps_.shouldPoll();
    co_await Async::enterMainActor();
    if (!wanted) {
        snapshots_.clear();
        dwell_ = MeetingSignalDwell();
        clearSettled();
        co_return quietPollMs;
    }
    const auto readings = deps_.readProcesses();
    if (!readings) {
        if (!hasLoggedReadFailure_) {
            hasLoggedReadFailure_ = true;
            log_.info("detection: process-audio read unavailable — calendar proximity only");
        }
        snapshots_.clear();
        dwell_ = MeetingSignalDwell();
        clearSettled();
        co_return quietPollMs;
    }
    hasLoggedReadFailure_ = false;
    const std::optional<std::string> frontmost = deps_.frontmostBundleId();
    auto snapshots = AudioActivityFold::fold(*readings, frontmost, MeetingAppCatalog::bundleIds());
    if (!hasLoggedCapability_) {
        hasLoggedCapability_ = true;
        const auto named =
            std::count_if(readings->begin(), readings->end(),
                          [](const auto& reading) { return !reading.bundleId.empty(); });
        log_.info("detection: process-audio probe processes=" + std::to_string(readings->size()) +
                  " named=" + std::to_string(named) +
                  " recognised=" + std::to_string(snapshots.size()));
    }
    snapshots_ = std::move(snapshots);
    logQualifications();
    const auto candidate = TrustTierRules::bestCandidate(snapshots_);
    updateSettled(dwell_.observe(candidate, deps_.now()));
    co_return snapshots_.empty() ? quietPollMs : activePollMs;
}

void ProcessAudioSignalAdapter::logQualifications() {
    std::map<std::string, MeetingSignalQualification> seen;
    for (const auto& snapshot : snapshots_) {
        const auto entry = MeetingAppCatalog::entry(snapshot.bundleId);
        if (!entry)
            continue;
        const auto qualification = TrustTierRules::qualification(snapshot, entry->tier);
        seen[snapshot.bundleId] = qualification;
        const auto logged = loggedQualifications_.find(snapshot.bundleId);
        if (logged != loggedQualifications_.end() && logged->second == qualification)
            continue;
        log_.info("detection: candidate tier=" + std::string(rawValue(entry->tier)) +
                  " qualified=" + (isQualifying(qualification) ? "1" : "0") +
                  " reason=" + std::string(rawValue(qualification)));
    }
    loggedQualifications_ = std::move(seen);
}

void ProcessAudioSignalAdapter::clearSettled() {
    if (!settledCandidate_)
        return;
    settledCandidate_.reset();
    if (deps_.onSettledChange)
        deps_.onSettledChange();
}

void ProcessAudioSignalAdapter::updateSettled(std::optional<MeetingSignalCandidate> candidate) {
    if (candidate == settledCandidate_)
        return;
    settledCandidate_ = std::move(candidate);
    if (deps_.onSettledChange)
        deps_.onSettledChange();
}

}  // namespace TembraApp
