#include "TembraCore/Audio/DualStreamCaptureManager.h"

#include <cstdio>
#include <string>

#include "TembraCore/Audio/CaptureAudibility.h"
#include "TembraCore/Concurrency/TimeLimited.h"

namespace TembraCore {

namespace {

// Runs `tick` on the manager after every `interval` of `clock`, until the task is cancelled or the
// manager is gone.
template <class Tick>
Async::TaskHandle<void> every(std::weak_ptr<DualStreamCaptureManager> weak, Async::Clock& clock,
                              Async::Clock::Duration interval, Tick tick) {
    Async::Clock* sleepClock = &clock;
    auto body = [weak, sleepClock, interval, tick]() -> Async::Task<void> {
        for (;;) {
            try {
                co_await Async::sleep(*sleepClock, interval);
            } catch (const Async::CancellationError&) {
            }
            const bool cancelled = co_await Async::isCancelled();
            if (cancelled)
                co_return;
            auto self = weak.lock();
            if (!self)
                co_return;
            co_await tick(*self);
        }
    };
    return Async::spawn(Async::ThreadPool::shared(), std::move(body));
}

bool isOutrankingMicCondition(const std::optional<CaptureDegradation>& degradation) {
    using Kind = CaptureDegradation::Kind;
    return degradation && (degradation->kind == Kind::deviceChanged ||
                           degradation->kind == Kind::micProducingSilence ||
                           degradation->kind == Kind::micUnavailable);
}

std::string seconds(std::int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

using Verdict = CaptureStarvationWatchdog::Action::Kind;

}  // namespace

std::shared_ptr<DualStreamCaptureManager> DualStreamCaptureManager::make(
    Configuration configuration) {
    return std::make_shared<DualStreamCaptureManager>(std::move(configuration));
}

DualStreamCaptureManager::DualStreamCaptureManager(Configuration configuration)
    : configuration_(std::move(configuration)) {}

Async::Task<DualCaptureStreams> DualStreamCaptureManager::start(CaptureMode mode) {
    co_await takeStartTurn();
    std::optional<DualCaptureStreams> streams;
    std::exception_ptr failure;
    try {
        streams = co_await replaceSession(mode);
    } catch (...) {
        failure = std::current_exception();
    }
    passStartTurn();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*streams);
}

Async::Task<void> DualStreamCaptureManager::takeStartTurn() {
    auto wait = [this](Async::Continuation<void> turn) {
        std::unique_lock guard(lock_);
        if (startTurnTaken_) {
            startTurnWaiters_.push_back(std::move(turn));
            return;
        }
        startTurnTaken_ = true;
        guard.unlock();
        turn.resume();
    };
    auto turn = Async::withContinuation<void>(std::move(wait));
    co_await turn;
}

void DualStreamCaptureManager::passStartTurn() {
    std::optional<Async::Continuation<void>> next;
    {
        std::lock_guard guard(lock_);
        if (startTurnWaiters_.empty()) {
            startTurnTaken_ = false;
        } else {
            next = std::move(startTurnWaiters_.front());
            startTurnWaiters_.pop_front();
        }
    }
    if (next)
        next->resume();
}

Async::Task<DualCaptureStreams> DualStreamCaptureManager::replaceSession(CaptureMode mode) {
    std::unique_lock guard(lock_);
    const bool sessionRuns = sampleContinuation_.has_value();
    guard.unlock();
    if (sessionRuns) {
        log_.warn("dual-stream: start while a session runs — stopping that session first");
        co_await stop();
    }
    co_return co_await startSession(mode);
}

Async::Task<DualCaptureStreams> DualStreamCaptureManager::startSession(CaptureMode mode) {
    const std::uint64_t anchor = configuration_.clock();
    {
        std::lock_guard guard(lock_);
        syncAnchor_ = anchor;
    }
    co_await configuration_.appNap->begin();
    SessionStreams session = makeSessionStreams();
    DualCaptureStreams result = session.streams;

    std::shared_ptr<AudioCaptureManagerProtocol> mic;
    if (mode != CaptureMode::systemOnly) {
        mic = configuration_.micFactory([anchor] { return anchor; });
        std::exception_ptr failure;
        std::optional<MicCaptureStreams> micStreams;
        try {
            micStreams = co_await mic->start();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await configuration_.appNap->end();
            discardSessionStreams();
            std::rethrow_exception(failure);
        }
        {
            std::lock_guard guard(lock_);
            mic_ = mic;
            micStarvation_ = armedStarvation();
        }
        startSampleForwarding(CaptureSource::mic, micStreams->samples, session.samples);
        startLevelForwarding(CaptureSource::mic, micStreams->levels, session.levels);
        startDegradationForwarding(micStreams->degradations, session.degradations);
        result.interruptions = micStreams->interruptions;
    }

    if (mode == CaptureMode::micOnly) {
        {
            std::lock_guard guard(lock_);
            resolvedMode_ = CaptureMode::micOnly;
        }
        startStarvationTask();
        co_return result;
    }

    std::exception_ptr systemFailure;
    std::optional<SystemCaptureStreams> systemStreams;
    try {
        systemStreams = co_await configuration_.systemEngine->start(anchor);
    } catch (...) {
        systemFailure = std::current_exception();
    }
    if (systemFailure && !mic) {
        co_await configuration_.appNap->end();
        discardSessionStreams();
        std::rethrow_exception(systemFailure);
    }
    if (systemFailure) {
        {
            std::lock_guard guard(lock_);
            resolvedMode_ = CaptureMode::micOnly;
            systemDegradation_ = CaptureDegradation::systemAudioUnavailable(true);
            recomputeDegradationLocked();
        }
        log_.info("dual-stream: system audio unavailable — running mic-only");
        startStarvationTask();
        co_return result;
    }

    startSampleForwarding(CaptureSource::system, systemStreams->samples, session.samples);
    startLevelForwarding(CaptureSource::system, systemStreams->levels, session.levels);
    const auto systemDegradation = co_await configuration_.systemEngine->lastDegradation();
    {
        std::lock_guard guard(lock_);
        resolvedMode_ = mode;
        systemDegradation_ = systemDegradation;
        if (mode == CaptureMode::systemOnly)
            micDegradation_ = CaptureDegradation::of(CaptureDegradation::Kind::micUnavailable);
        recomputeDegradationLocked();
    }
    startDriftTask();
    if (mic)
        startStarvationTask();
    co_return result;
}

DualStreamCaptureManager::SessionStreams DualStreamCaptureManager::makeSessionStreams() {
    DualCaptureStreams streams{
        Async::Channel<CapturedSamples>(),
        Async::Channel<std::map<CaptureSource, float>>(Async::BufferingPolicy::bufferingNewest(1)),
        DegradationStream(), Async::Channel<CaptureSource>(), finishedInterruptionStream()};
    SessionStreams session{streams, streams.samples, streams.levels, streams.degradations};
    const std::int64_t startedAt = configuration_.nowMs();
    std::lock_guard guard(lock_);
    sampleContinuation_ = session.streams.samples;
    levelContinuation_ = session.streams.levels;
    degradationContinuation_ = session.streams.degradations;
    legEndingContinuation_ = session.streams.legEndings;
    isStopping_ = false;
    deadLegs_.clear();
    startedLegs_.clear();
    lastAudibleAtMs_.clear();
    sessionStartedAtMs_ = startedAt;
    isPaused_ = false;
    pausedSampleDrops_.clear();
    pausedLevelDrops_.clear();
    return session;
}

void DualStreamCaptureManager::discardSessionStreams() {
    std::unique_lock guard(lock_);
    auto samples = std::exchange(sampleContinuation_, std::nullopt);
    auto levels = std::exchange(levelContinuation_, std::nullopt);
    auto degradations = std::exchange(degradationContinuation_, std::nullopt);
    auto legEndings = std::exchange(legEndingContinuation_, std::nullopt);
    sessionStartedAtMs_.reset();
    guard.unlock();
    if (samples)
        samples->finish();
    if (levels)
        levels->finish();
    if (degradations)
        degradations->finish();
    if (legEndings)
        legEndings->finish();
}

DualStreamCaptureManager::MicStarvationState DualStreamCaptureManager::armedStarvation() const {
    return {configuration_.monotonicMs(),
            CaptureStarvationWatchdog(
                CaptureStarvationWatchdog::Configuration::defaultConfiguration())};
}

void DualStreamCaptureManager::recomputeDegradationLocked() {
    if (isOutrankingMicCondition(micDegradation_)) {
        degradation_ = micDegradation_;
    } else if (systemDegradation_) {
        degradation_ = systemDegradation_;
    } else {
        degradation_ = micDegradation_;
    }
}

void DualStreamCaptureManager::startSampleForwarding(
    CaptureSource leg, Async::Channel<CapturedSamples> legSamples,
    Async::Channel<CapturedSamples> sessionSamples) {
    std::weak_ptr<DualStreamCaptureManager> weak = weak_from_this();
    auto body = [weak, leg, legSamples, sessionSamples]() -> Async::Task<void> {
        while (auto chunk = co_await legSamples.next()) {
            auto self = weak.lock();
            if (!self)
                co_return;
            if (self->recordChunk(leg, *chunk))
                sessionSamples.yield(std::move(*chunk));
        }
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        if (auto self = weak.lock())
            self->legEnded(leg);
    };
    std::lock_guard guard(lock_);
    startedLegs_.insert(leg);
    forwardingTasks_.push_back(Async::spawn(Async::ThreadPool::shared(), std::move(body)));
}

bool DualStreamCaptureManager::recordChunk(CaptureSource leg, const CapturedSamples& chunk) {
    {
        std::lock_guard guard(lock_);
        if (isPaused_) {
            ++pausedSampleDrops_[leg];
            return false;
        }
    }
    const bool audible = CaptureAudibility::isAudible(chunk.samples);
    const std::int64_t wallMs = configuration_.nowMs();
    const std::optional<std::int64_t> monotonic =
        leg == CaptureSource::mic ? std::optional(configuration_.monotonicMs()) : std::nullopt;
    std::lock_guard guard(lock_);
    lastHostTime_[leg] = chunk.hostTime;
    if (audible)
        lastAudibleAtMs_[leg] = wallMs;
    if (monotonic)
        micStarvation_.lastFrameAtMs = monotonic;
    return true;
}

void DualStreamCaptureManager::startLevelForwarding(
    CaptureSource leg, Async::Channel<float> legLevels,
    Async::Channel<std::map<CaptureSource, float>> sessionLevels) {
    std::weak_ptr<DualStreamCaptureManager> weak = weak_from_this();
    auto body = [weak, leg, legLevels, sessionLevels]() -> Async::Task<void> {
        while (auto level = co_await legLevels.next()) {
            auto self = weak.lock();
            if (!self)
                co_return;
            self->forwardLevel(leg, *level, sessionLevels);
        }
    };
    std::lock_guard guard(lock_);
    levelTasks_.push_back(Async::spawn(Async::ThreadPool::shared(), std::move(body)));
}

void DualStreamCaptureManager::forwardLevel(
    CaptureSource leg, float level,
    const Async::Channel<std::map<CaptureSource, float>>& sessionLevels) {
    std::unique_lock guard(lock_);
    if (isPaused_) {
        ++pausedLevelDrops_[leg];
        return;
    }
    latestLevels_[leg] = level;
    auto levels = latestLevels_;
    guard.unlock();
    sessionLevels.yield(std::move(levels));
}

void DualStreamCaptureManager::startDegradationForwarding(DegradationStream legDegradations,
                                                          DegradationStream sessionDegradations) {
    std::weak_ptr<DualStreamCaptureManager> weak = weak_from_this();
    auto body = [weak, legDegradations, sessionDegradations]() -> Async::Task<void> {
        while (auto value = co_await legDegradations.next()) {
            auto self = weak.lock();
            if (!self)
                co_return;
            self->forwardDegradation(*value, sessionDegradations);
        }
    };
    std::lock_guard guard(lock_);
    degradationTasks_.push_back(Async::spawn(Async::ThreadPool::shared(), std::move(body)));
}

void DualStreamCaptureManager::forwardDegradation(std::optional<CaptureDegradation> value,
                                                  const DegradationStream& sessionDegradations) {
    std::unique_lock guard(lock_);
    const auto before = degradation_;
    micDegradation_ = value;
    recomputeDegradationLocked();
    const auto after = degradation_;
    guard.unlock();
    if (after != before)
        sessionDegradations.yield(after);
}

Async::Task<void> DualStreamCaptureManager::setPaused(bool paused) {
    LiveEngineSweep sweep;
    {
        std::lock_guard guard(lock_);
        if (paused && !isPaused_) {
            isPaused_ = true;
            sweep = liveEngineSweepLocked();
        } else if (!paused && isPaused_) {
            sweep = liveEngineSweepLocked();
        }
    }
    if (!sweep.changed)
        co_return;

    if (paused) {
        log_.info("dual-stream pause gate engaged");
        if (sweep.mic)
            co_await sweep.mic->suspend();
        if (sweep.systemLegRuns)
            co_await configuration_.systemEngine->suspend();
        log_.info("dual-stream engines suspended for pause");
        co_return;
    }

    if (sweep.mic)
        co_await sweep.mic->resume();
    if (sweep.systemLegRuns)
        co_await configuration_.systemEngine->resume();
    const std::int64_t resumedAt = configuration_.nowMs();
    const std::int64_t monotonicNow = configuration_.monotonicMs();
    {
        std::lock_guard guard(lock_);
        isPaused_ = false;
        for (CaptureSource leg : startedLegs_) {
            if (!deadLegs_.contains(leg))
                lastAudibleAtMs_[leg] = resumedAt;
        }
        // The pause is not starvation: the leg gets a fresh watchdog and a full window.
        if (micStarvation_.watchdog && !deadLegs_.contains(CaptureSource::mic)) {
            micStarvation_ = {
                monotonicNow,
                CaptureStarvationWatchdog(
                    CaptureStarvationWatchdog::Configuration::defaultConfiguration())};
        }
    }
    log_.info("dual-stream pause gate released");
}

DualStreamCaptureManager::LiveEngineSweep DualStreamCaptureManager::liveEngineSweepLocked() const {
    LiveEngineSweep sweep;
    sweep.changed = true;
    if (!deadLegs_.contains(CaptureSource::mic))
        sweep.mic = mic_;
    sweep.systemLegRuns =
        startedLegs_.contains(CaptureSource::system) && !deadLegs_.contains(CaptureSource::system);
    return sweep;
}

Async::Task<void> DualStreamCaptureManager::stop() {
    std::unique_lock guard(lock_);
    isStopping_ = true;
    auto mic = std::exchange(mic_, nullptr);
    auto forwardingTasks = std::exchange(forwardingTasks_, {});
    auto levelTasks = std::exchange(levelTasks_, {});
    auto degradationTasks = std::exchange(degradationTasks_, {});
    auto driftTask = std::exchange(driftTask_, std::nullopt);
    auto starvationTask = std::exchange(starvationTask_, std::nullopt);
    auto samples = std::exchange(sampleContinuation_, std::nullopt);
    auto levels = std::exchange(levelContinuation_, std::nullopt);
    auto degradations = std::exchange(degradationContinuation_, std::nullopt);
    auto legEndings = std::exchange(legEndingContinuation_, std::nullopt);
    micStarvation_ = {};
    resolvedMode_.reset();
    syncAnchor_.reset();
    degradation_.reset();
    micDegradation_.reset();
    systemDegradation_.reset();
    latestLevels_.clear();
    lastHostTime_.clear();
    startedLegs_.clear();
    lastAudibleAtMs_.clear();
    sessionStartedAtMs_.reset();
    isPaused_ = false;
    pausedSampleDrops_.clear();
    pausedLevelDrops_.clear();
    guard.unlock();

    if (driftTask)
        driftTask->cancel();
    if (starvationTask)
        starvationTask->cancel();
    if (mic)
        co_await mic->stop();
    co_await configuration_.systemEngine->stop();

    // Stopping the legs finishes their streams; what they still buffer is the meeting's last audio,
    // so the forwarding tasks get a bounded time to pass it on before the merged stream ends.
    auto drain = [forwardingTasks]() -> Async::Task<bool> {
        for (const auto& task : forwardingTasks) {
            try {
                co_await task.value();
            } catch (...) {
            }
        }
        co_return true;
    };
    const auto drained = co_await TimeLimited::valueOrNil(
        configuration_.stopDrainTimeout, *configuration_.sleepClock, std::move(drain));
    if (!drained)
        log_.warn("dual-stream: the capture legs did not drain in time — dropping their rest");
    for (const auto& task : forwardingTasks)
        task.cancel();
    for (const auto& task : levelTasks)
        task.cancel();
    for (const auto& task : degradationTasks)
        task.cancel();

    if (samples)
        samples->finish();
    if (levels)
        levels->finish();
    if (degradations)
        degradations->finish();
    if (legEndings)
        legEndings->finish();
    co_await configuration_.appNap->end();
    log_.info("dual-stream stopped");
}

Async::Task<std::optional<CaptureMode>> DualStreamCaptureManager::resolvedMode() {
    std::unique_lock guard(lock_);
    const auto value = resolvedMode_;
    guard.unlock();
    co_return value;
}

Async::Task<std::optional<CaptureDegradation>> DualStreamCaptureManager::degradation() {
    std::unique_lock guard(lock_);
    const auto value = degradation_;
    guard.unlock();
    co_return value;
}

Async::Task<std::optional<std::uint64_t>> DualStreamCaptureManager::syncAnchor() {
    std::unique_lock guard(lock_);
    const auto value = syncAnchor_;
    guard.unlock();
    co_return value;
}

Async::Task<CaptureAudibilitySnapshot> DualStreamCaptureManager::audibilitySnapshot() {
    std::unique_lock guard(lock_);
    CaptureAudibilitySnapshot snapshot;
    for (CaptureSource leg : startedLegs_) {
        if (!deadLegs_.contains(leg))
            snapshot.liveSources.insert(leg);
    }
    snapshot.lastAudibleAtMs = lastAudibleAtMs_;
    snapshot.sessionStartedAtMs = sessionStartedAtMs_;
    guard.unlock();
    co_return snapshot;
}

std::map<CaptureSource, int> DualStreamCaptureManager::pausedSampleDrops() const {
    std::lock_guard guard(lock_);
    return pausedSampleDrops_;
}

std::map<CaptureSource, int> DualStreamCaptureManager::pausedLevelDrops() const {
    std::lock_guard guard(lock_);
    return pausedLevelDrops_;
}

// Leg supervision.

void DualStreamCaptureManager::startStarvationTask() {
    auto check = [](DualStreamCaptureManager& manager) { return manager.checkMicStarvation(); };
    auto task = every(weak_from_this(), *configuration_.sleepClock,
                      configuration_.starvationCheckInterval, std::move(check));
    std::lock_guard guard(lock_);
    starvationTask_ = std::move(task);
}

Async::Task<void> DualStreamCaptureManager::checkMicStarvation() {
    std::optional<StarvationVerdict> verdict;
    {
        std::lock_guard guard(lock_);
        const bool watching = !isStopping_ && !isPaused_ && mic_ &&
                              !deadLegs_.contains(CaptureSource::mic) &&
                              micStarvation_.lastFrameAtMs && micStarvation_.watchdog;
        if (watching) {
            auto& watchdog = *micStarvation_.watchdog;
            const auto action =
                watchdog.evaluate(configuration_.monotonicMs(), *micStarvation_.lastFrameAtMs);
            if (action)
                verdict = StarvationVerdict{*action, mic_,
                                            watchdog.configuration().maxConsecutiveRestarts};
        }
    }
    if (!verdict)
        co_return;
    const auto& action = verdict->action;
    switch (action.kind) {
        case Verdict::restart:
            log_.warn("capture starvation: the mic leg delivered no frames for " +
                      seconds(action.starvedForMs) + "s — restarting it (attempt " +
                      std::to_string(action.attempt) + " of " + std::to_string(verdict->budget) +
                      ")");
            co_await verdict->mic->restartStalledCapture();
            break;
        case Verdict::recovered:
            log_.info("capture starvation: the mic leg is delivering frames again after " +
                      std::to_string(action.afterRestarts) + " restart(s)");
            break;
        case Verdict::giveUp:
            log_.error("capture starvation: the mic leg delivered no frames for " +
                       seconds(action.starvedForMs) + "s after " +
                       std::to_string(action.afterRestarts) + " restart(s) — ending the leg");
            co_await verdict->mic->endStalledLeg();
            break;
    }
}

void DualStreamCaptureManager::legEnded(CaptureSource leg) {
    LegDeathPublication publication;
    {
        std::lock_guard guard(lock_);
        if (isStopping_)
            return;
        deadLegs_.insert(leg);
        const auto before = degradation_;
        if (leg == CaptureSource::system) {
            const bool micCarries = mic_ && !deadLegs_.contains(CaptureSource::mic);
            systemDegradation_ = CaptureDegradation::systemAudioUnavailable(micCarries);
        } else {
            micDegradation_ = CaptureDegradation::of(CaptureDegradation::Kind::micUnavailable);
        }
        recomputeDegradationLocked();
        publication = {degradation_ != before, degradation_, degradationContinuation_,
                       legEndingContinuation_};
    }
    if (publication.changed && publication.degradations)
        publication.degradations->yield(publication.value);
    if (publication.legEndings)
        publication.legEndings->yield(leg);
    log_.warn("dual-stream: the " + std::string(rawValue(leg)) +
              " capture leg ended mid-session — reporting it and retiring the channel");
}

void DualStreamCaptureManager::startDriftTask() {
    auto log = [](DualStreamCaptureManager& manager) -> Async::Task<void> {
        manager.logDrift();
        co_return;
    };
    auto task = every(weak_from_this(), *configuration_.sleepClock, configuration_.driftLogInterval,
                      std::move(log));
    std::lock_guard guard(lock_);
    driftTask_ = std::move(task);
}

void DualStreamCaptureManager::logDrift() {
    std::unique_lock guard(lock_);
    const auto mic = lastHostTime_.find(CaptureSource::mic);
    const auto system = lastHostTime_.find(CaptureSource::system);
    if (mic == lastHostTime_.end() || system == lastHostTime_.end())
        return;
    const auto difference =
        static_cast<std::int64_t>(mic->second) - static_cast<std::int64_t>(system->second);
    guard.unlock();
    log_.debug("dual-stream drift mic-system=" + std::to_string(difference) + " host-ticks");
}

}  // namespace TembraCore
