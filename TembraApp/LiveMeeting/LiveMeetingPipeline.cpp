#include "TembraApp/LiveMeeting/LiveMeetingPipeline.h"

#include <chrono>
#include <cstdio>

#include "Murmora/Engine/Murmora.h"
#include "Platform/Async/EndsBy.h"
#include "TembraApp/LiveMeeting/FeedInterimBridge.h"
#include "TembraApp/Transcription/CaptureFlags.h"
#include "TembraApp/Transcription/StreamingConfig.h"
#include "TembraCore/Audio/EchoCancellationStage.h"
#include "TembraCore/SpeechModels/MurmoraModelManager.h"
#include "TembraCore/Transcription/TranscriptionManager.h"
#include "TembraCore/Voiceprints/VoiceprintRecognitionCoordinator.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraApp {

namespace live_meeting_pipeline_detail {

using TembraCore::CapturedSamples;
using TembraCore::CaptureMode;

std::int64_t wallClockMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::int64_t uptimeMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::string formatted(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Copies a provider's frames; a genuine end of its leg passes on, the end of capture at a stop
// does not (the stop ends the provider itself once it has taken every frame).
Async::Task<void> relayFrames(Async::Channel<CapturedSamples> input,
                              Async::Channel<CapturedSamples> output,
                              std::shared_ptr<std::atomic<std::int64_t>> delivered,
                              std::shared_ptr<std::atomic<bool>> captureEnding) {
    while (auto frame = co_await input.next()) {
        const auto result = output.yield(std::move(*frame));
        if (result.kind == Async::YieldResult<CapturedSamples>::Kind::enqueued)
            delivered->fetch_add(1);
    }
    if (!captureEnding->load())
        output.finish();
}

// Answers whether `work` ended before `bound` ran out on `clock`.
Async::Task<bool> endsWithin(Async::Clock& clock, Async::Clock::Duration bound,
                             Async::TaskHandle<void> work) {
    return Async::endsBy(clock, clock.now() + bound, std::move(work));
}

}  // namespace live_meeting_pipeline_detail

using namespace live_meeting_pipeline_detail;
using TembraCore::CaptureMode;
using TembraCore::MeetingSessionStartError;

LiveMeetingPipeline::LiveMeetingPipeline(Configuration configuration)
    : config_(std::move(configuration)),
      computePolicy_(TranscriptionComputePolicy::standard()),
      echoRisk_(std::make_shared<EchoRiskHintSession>(config_.outputRoute)),
      diarizerWarmer_(std::make_unique<DiarizerModelWarmer>(config_.diarizerResources)) {
    if (!config_.loadModel)
        config_.loadModel = TranscriptionAssembly::loadModel;
    if (!config_.clock)
        config_.clock = &Async::ContinuousClock::shared();
}

LiveMeetingPipeline::~LiveMeetingPipeline() {
    for (const auto& pump : pumps_)
        pump.cancel();
}

Async::Task<std::shared_ptr<Murmora::Murmora>> LiveMeetingPipeline::load(
    TembraCore::MurmoraModel model) {
    auto loader = config_.loadModel;
    TembraCore::ModelStorage storage = *config_.storage;
    const TranscriptionComputePolicy compute = computePolicy_;
    auto engine = co_await loader(std::move(model), std::move(storage), compute);
    co_await Async::enterMainActor();
    co_return engine;
}

Async::Task<TembraCore::TranscriptionId> LiveMeetingPipeline::beginSession(
    TembraCore::RecordingContext context, CaptureMode mode,
    std::optional<TembraCore::CaptureDegradation> baselineDegradation) {
    co_await Async::enterMainActor();
    const auto self = shared_from_this();
    log_.info("beginSession entry mode=" + std::string(TembraCore::rawValue(mode)));

    if (warmupTask_) {
        config_.spineModel->isPreparingModel.set(true);
        const Async::TaskHandle<void> warmup = *warmupTask_;
        co_await warmup.value();
        co_await Async::enterMainActor();
        config_.spineModel->isPreparingModel.set(false);
    }

    const TembraCore::ModelPresence presence = co_await config_.modelManager->presence();
    co_await Async::enterMainActor();
    if (!presence.readyModel) {
        log_.error("begin blocked — no verified model present (recommendedTier=" +
                   std::string(TembraCore::rawValue(presence.recommendedTier)) + ")");
        throw MeetingSessionStartError(MeetingSessionStartError::Kind::sessionCreateFailed);
    }
    const TembraCore::MurmoraModel ready = *presence.readyModel;
    if (loadedModel_ && loadedModel_->modelId == ready.modelId) {
        log_.info("beginSession reusing warm model id=" + ready.modelId + " → opening capture");
    } else {
        log_.info("beginSession presence ready model=" + ready.modelId + " → cold-loading model");
        config_.spineModel->isPreparingModel.set(true);
        auto engine = co_await load(ready);
        config_.spineModel->isPreparingModel.set(false);
        if (!engine) {
            log_.error("begin blocked — model load from disk failed (readyModel=" + ready.modelId +
                       ")");
            throw MeetingSessionStartError(MeetingSessionStartError::Kind::sessionCreateFailed);
        }
        loadedModel_ = LoadedModel{std::move(engine), ready.modelId};
        log_.info("beginSession cold-loaded model id=" + ready.modelId + " → opening capture");
    }
    const LoadedModel model = *loadedModel_;

    std::optional<TembraCore::DualCaptureStreams> captured;
    try {
        captured = co_await config_.captureManager->start(mode);
    } catch (...) {
    }
    co_await Async::enterMainActor();
    if (!captured) {
        log_.error("capture engine start failed");
        throw MeetingSessionStartError(MeetingSessionStartError::Kind::captureFailed);
    }
    const TembraCore::DualCaptureStreams streams = *captured;
    log_.info("beginSession capture opened → wiring manager + startSession");

    const std::optional<CaptureMode> reported = co_await config_.captureManager->resolvedMode();
    const std::optional<std::uint64_t> syncAnchor = co_await config_.captureManager->syncAnchor();
    co_await Async::enterMainActor();
    const CaptureMode resolved = reported.value_or(mode);
    sessionResolvedMode_ = resolved;

    const bool streaming =
        !config_.preferences || TranscriptionStreamingFlag::isEnabled(*config_.preferences);
    const bool bleedReconciliation =
        !config_.preferences || BleedReconciliationFlag::isEnabled(*config_.preferences);
    const bool aecEnabled = !config_.preferences || AECFlag::isEnabled(*config_.preferences);

    diarizationSession_.reset();
    if (resolved != CaptureMode::micOnly) {
        std::weak_ptr<LiveMeetingPipeline> weak = self;
        auto voiceprint = config_.voiceprint;
        auto onEmbedding = [voiceprint](const std::string& speakerId,
                                        const std::vector<float>& embedding) {
            if (!voiceprint)
                return;
            Async::spawn(Async::ThreadPool::shared(), [voiceprint, speakerId, embedding] {
                return voiceprint->observe(speakerId, embedding);
            });
        };
        auto onCoverage = [weak](std::int64_t throughMs) {
            Async::spawn(Async::MainActor::executor(), [weak, throughMs]() -> Async::Task<void> {
                const auto pipeline = weak.lock();
                if (!pipeline || !pipeline->manager_)
                    co_return;
                const auto manager = pipeline->manager_;
                co_await manager->enrichSubSpeakers(throughMs);
            });
        };
        diarizationSession_ = diarizerWarmer_->makeSession(onEmbedding, onCoverage);
        if (diarizationSession_)
            log_.info("beginSession diarization active (per-session consumer minted)");
    }

    const Async::Channel<TembraCore::CapturedSamples> samples =
        co_await echoCancellationStep(streams.samples, resolved, aecEnabled);

    std::optional<Async::TaskHandle<void>> diarizationTask;
    std::function<void(Async::Channel<TembraCore::CapturedSamples>)> tapConsumer;
    if (diarizationSession_) {
        tapConsumer = [session = diarizationSession_,
                       &diarizationTask](Async::Channel<TembraCore::CapturedSamples> tap) {
            diarizationTask = Async::spawn(Async::ThreadPool::shared(),
                                           [session, tap] { return session->consume(tap); });
        };
    }
    const StreamingMode streamingMode =
        streaming ? StreamingMode::streaming(StreamingConfig()) : StreamingMode::legacyWindow();
    const std::optional<std::string> language =
        context.language ? context.language : config_.language;
    TranscriptionAssembly::Wiring wiring = TranscriptionAssembly::makeWiring(
        model.engine, model.modelId, samples, resolved, syncAnchor.value_or(0), language,
        *config_.transcriptions, *config_.segments, streamingMode, streaming ? 4000 : 35000,
        bleedReconciliation, tapConsumer, streams.legEndings);

    auto captureEnding = std::make_shared<std::atomic<bool>>(false);
    std::vector<ChannelRelay> relays;
    for (std::size_t i = 0; i < wiring.bindings.size(); ++i) {
        Async::Channel<TembraCore::CapturedSamples> output(Async::BufferingPolicy::bufferingNewest(
            TembraCore::SampleStreamDemux::providerStreamCapacityFrames));
        auto delivered = std::make_shared<std::atomic<std::int64_t>>(0);
        auto input = wiring.bindings[i].stream;
        auto task =
            Async::spawn(Async::ThreadPool::shared(), [input, output, delivered, captureEnding] {
                return relayFrames(input, output, delivered, captureEnding);
            });
        wiring.bindings[i].stream = output;
        relays.push_back({wiring.providers[i], output, delivered, task});
    }

    const auto manager = wiring.manager;
    co_await manager->updateAnchor(wiring.anchor);
    if (diarizationSession_)
        co_await manager->setSubSpeakerResolver(diarizationSession_);
    std::optional<TembraCore::TranscriptionId> began;
    try {
        began = co_await manager->startSession(context, model.modelId, resolved, wiring.bindings);
    } catch (...) {
    }
    co_await Async::enterMainActor();
    if (!began) {
        captureEnding->store(true);
        co_await config_.captureManager->stop();
        co_await Async::enterMainActor();
        for (const auto& relay : relays)
            relay.output.finish();
        log_.error("transcription session start failed");
        throw MeetingSessionStartError(MeetingSessionStartError::Kind::sessionCreateFailed);
    }
    const TembraCore::TranscriptionId transcriptionId = *began;

    manager_ = manager;
    running_ = RunningSession{std::move(wiring), streams, std::move(relays), captureEnding,
                              std::move(diarizationTask)};
    sessionStartMs_ = wallClockMs();
    sessionInterruptions_ = streams.interruptions;
    Async::Channel<TembraCore::SystemPauseSignal> pauseSignals;
    sessionSystemPauseSignals_ = pauseSignals;
    systemPauseContinuation_ = pauseSignals;
    baselineDegradation_ = baselineDegradation;
    if (baselineDegradation_)
        recomputeCaptureLine();

    co_await startPumps(transcriptionId);
    echoRisk_->begin(resolved, config_.spineModel);

    if (diarizationSession_ && config_.voiceprint) {
        const auto voiceprint = config_.voiceprint;
        co_await voiceprint->begin(transcriptionId.rawValue);
        std::weak_ptr<DiarizationSession> session = diarizationSession_;
        TembraCore::VoiceprintRecognitionCoordinator::Supervisor supervisor =
            [session](std::vector<TembraCore::SessionSpeakerSupervision::Action> actions)
            -> Async::Task<TembraCore::SessionSpeakerSupervision::Receipt> {
            const auto strong = session.lock();
            if (!strong)
                co_return TembraCore::SessionSpeakerSupervision::Receipt{};
            co_return co_await strong->applySupervision(std::move(actions));
        };
        co_await voiceprint->setSupervisor(supervisor);
        co_await Async::enterMainActor();
    }
    co_return transcriptionId;
}

Async::Task<Async::Channel<TembraCore::CapturedSamples>> LiveMeetingPipeline::echoCancellationStep(
    Async::Channel<TembraCore::CapturedSamples> samples, CaptureMode mode, bool aecEnabled) {
    if (!aecEnabled || mode != CaptureMode::dualStream || !config_.makeEchoCanceller)
        co_return samples;
    const auto canceller = config_.makeEchoCanceller();
    if (!canceller) {
        log_.info("aec: canceller unavailable — identity");
        co_return samples;
    }
    const auto stage = TembraCore::EchoCancellationStage::make(canceller);
    aecStage_ = stage;
    auto cleaned = co_await stage->process(samples);
    co_await Async::enterMainActor();
    co_return cleaned;
}

void LiveMeetingPipeline::spawnPump(
    std::function<Async::Task<void>(std::shared_ptr<LiveMeetingPipeline>)> body) {
    std::weak_ptr<LiveMeetingPipeline> weak = weak_from_this();
    pumps_.push_back(
        Async::spawn(Async::MainActor::executor(), [weak, body]() -> Async::Task<void> {
            auto self = weak.lock();
            if (!self)
                co_return;
            co_await body(std::move(self));
        }));
}

Async::Task<void> LiveMeetingPipeline::startPumps(
    const TembraCore::TranscriptionId& transcriptionId) {
    using TembraCore::Speaker;
    const auto manager = manager_;
    const auto feedRows = co_await manager->feedStream();
    const auto subSpeakerUpdates = co_await manager->subSpeakerUpdateStream();
    const auto bleedDrops = co_await manager->bleedDropStream();
    const auto persistHealth = co_await manager->persistHealthStream();
    co_await Async::enterMainActor();
    const RunningSession& session = *running_;
    const auto feed = config_.feedModel;
    const auto interim = config_.interimModel;
    const auto spine = config_.spineModel;

    Async::Channel<TembraCore::FeedRow> shown;
    feed->subscribe(shown);
    spawnPump([feedRows, shown, interim](auto) -> Async::Task<void> {
        while (auto row = co_await feedRows.next()) {
            const Speaker speaker = row->speaker;
            const std::int64_t endMs = row->endOffsetMs;
            shown.yield(std::move(*row));
            interim->finalize(speaker, endMs);
        }
        shown.finish();
    });
    spawnPump([subSpeakerUpdates, feed](auto) -> Async::Task<void> {
        while (auto update = co_await subSpeakerUpdates.next())
            feed->applySubSpeakerUpdate(update->sequence, update->outcome);
    });
    spawnPump([tails = session.wiring.interim, resolver = diarizationSession_,
               interim](auto) -> Async::Task<void> {
        while (auto tail = co_await tails.next()) {
            auto line = co_await FeedInterimBridge::line(*tail, resolver);
            co_await Async::enterMainActor();
            interim->show(std::move(line));
        }
    });
    spawnPump([bleedDrops, interim](auto) -> Async::Task<void> {
        while (auto drop = co_await bleedDrops.next()) {
            if (drop->speaker == Speaker::mic)
                interim->retractMic();
        }
    });
    const bool microphoneLevelFromStage = aecStage_ != nullptr;
    spawnPump([levels = session.capture.levels, spine,
               microphoneLevelFromStage](auto) -> Async::Task<void> {
        while (auto map = co_await levels.next()) {
            const auto mic = map->find(TembraCore::CaptureSource::mic);
            const auto system = map->find(TembraCore::CaptureSource::system);
            if (!microphoneLevelFromStage)
                spine->micLevel.set(mic == map->end() ? 0.0f : mic->second);
            spine->systemLevel.set(system == map->end() ? std::nullopt
                                                        : std::optional<float>(system->second));
        }
    });
    if (aecStage_) {
        spawnPump([stage = aecStage_, spine](auto) -> Async::Task<void> {
            const auto levels = co_await stage->micLevels();
            co_await Async::enterMainActor();
            if (!levels)
                co_return;
            while (auto level = co_await levels->next())
                spine->micLevel.set(*level);
        });
    }
    spawnPump([degradations = session.capture.degradations](auto self) -> Async::Task<void> {
        while (auto degradation = co_await degradations.next()) {
            self->lastCaptureDegradation_ = *degradation;
            self->recomputeCaptureLine();
        }
    });
    spawnPump([persistHealth](auto self) -> Async::Task<void> {
        while (auto health = co_await persistHealth.next()) {
            self->persistFailing_ = *health == TembraCore::TranscriptPersistHealth::failing;
            self->recomputeCaptureLine();
        }
    });
    if (config_.thermalMonitor) {
        spawnPump([states = config_.thermalMonitor->stateUpdates(),
                   apply = session.wiring.applyThermalState](auto self) -> Async::Task<void> {
            while (auto state = co_await states.next()) {
                apply(*state);
                self->pushSystemPause(TembraCore::SystemPauseSignal::thermal(*state));
                const std::string name(TembraCore::rawValue(*state));
                if (*state == TembraCore::ThermalState::serious ||
                    *state == TembraCore::ThermalState::critical)
                    self->log_.info("thermal pressure " + name + " — widening streaming hop");
                else
                    self->log_.debug("thermal " + name);
            }
        });
    }
    spawnPump([spine, clock = config_.clock](auto self) -> Async::Task<void> {
        const std::weak_ptr<LiveMeetingPipeline> weak = self;
        self.reset();
        while (true) {
            {
                const auto pipeline = weak.lock();
                if (!pipeline)
                    co_return;
                if (pipeline->sessionStartMs_) {
                    const std::int64_t elapsedMs = wallClockMs() - *pipeline->sessionStartMs_;
                    spine->elapsedSeconds.set(std::max<std::int64_t>(0, elapsedMs / 1000));
                }
            }
            try {
                co_await Async::sleep(*clock, std::chrono::seconds(1));
            } catch (const Async::CancellationError&) {
                co_return;
            }
            co_await Async::enterMainActor();
            const bool cancelled = co_await Async::isCancelled();
            if (cancelled)
                co_return;
        }
    });
    spawnPump([failures = session.wiring.repeatedDecodeFailures,
               id = transcriptionId.rawValue](auto self) -> Async::Task<void> {
        while (auto speaker = co_await failures.next()) {
            self->log_.error("session " + id + " " + (*speaker == Speaker::mic ? "mic" : "system") +
                             " decodes failing — reporting transcriptionFailing");
            self->pushSystemPause(TembraCore::SystemPauseSignal::transcriptionFailing());
        }
    });
}

void LiveMeetingPipeline::recomputeCaptureLine() {
    const CaptureMode mode = sessionResolvedMode_.value_or(CaptureMode::dualStream);
    std::optional<TembraCore::CaptureDegradation> degradation;
    if (persistFailing_) {
        degradation = TembraCore::CaptureDegradation::of(
            TembraCore::CaptureDegradation::Kind::transcriptPersistFailing);
    } else {
        degradation = lastCaptureDegradation_ ? lastCaptureDegradation_ : baselineDegradation_;
    }
    config_.spineModel->captureDisplay.set(
        TembraDesignSystem::CaptureModeDisplay::resolve(
            mode, degradation, TembraDesignSystem::CapturePlatform::macOS));
}

void LiveMeetingPipeline::pushSystemPause(TembraCore::SystemPauseSignal signal) {
    if (systemPauseContinuation_)
        systemPauseContinuation_->yield(std::move(signal));
}

Async::Task<void> LiveMeetingPipeline::endCapture() {
    co_await Async::enterMainActor();
    if (!running_) {
        co_await config_.captureManager->stop();
        co_await Async::enterMainActor();
        co_return;
    }
    RunningSession& session = *running_;
    session.captureEnding->store(true);
    co_await config_.captureManager->stop();
    co_await Async::enterMainActor();
    if (!running_)
        co_return;
    // The demultiplexer ends once the capture (and the echo stage behind it) has handed over its
    // last frame; the relays then hold every frame for their provider.
    std::vector<Async::TaskHandle<void>> waits;
    if (running_->wiring.demuxTask)
        waits.push_back(*running_->wiring.demuxTask);
    std::vector<std::pair<std::shared_ptr<MurmoraTranscriptionProvider>,
                          std::shared_ptr<std::atomic<std::int64_t>>>>
        providers;
    for (const auto& relay : running_->relays) {
        waits.push_back(relay.task);
        providers.emplace_back(relay.provider, relay.delivered);
    }
    auto drained =
        Async::spawn(Async::ThreadPool::shared(), [waits, providers]() -> Async::Task<void> {
            for (const auto& wait : waits)
                co_await wait.value();
            for (const auto& [provider, delivered] : providers)
                co_await provider->settle(delivered->load());
        });
    const bool inTime = co_await endsWithin(*config_.clock, config_.captureDrainBound, drained);
    co_await Async::enterMainActor();
    if (!inTime)
        log_.warn("capture drain did not finish within the bound — stopping the providers now");
}

Async::Task<void> LiveMeetingPipeline::endDiarization() {
    co_await Async::enterMainActor();
    const auto session = diarizationSession_;
    if (!session)
        co_return;
    std::optional<Async::TaskHandle<void>> consuming;
    if (running_)
        consuming = running_->diarizationTask;
    if (consuming) {
        const bool inTime =
            co_await endsWithin(*config_.clock, config_.captureDrainBound, *consuming);
        if (!inTime)
            consuming->cancel();
    }
    auto embeddings = co_await session->finish();
    co_await Async::enterMainActor();
    if (const auto voiceprint = config_.voiceprint) {
        co_await voiceprint->setSupervisor(std::nullopt);
        co_await voiceprint->refreshAtSessionEnd(std::move(embeddings));
        co_await voiceprint->end();
        co_await Async::enterMainActor();
    }
}

Async::Task<std::optional<TembraCore::TranscriptionId>> LiveMeetingPipeline::stopSession() {
    co_await Async::enterMainActor();
    const auto self = shared_from_this();
    co_await echoRisk_->end(config_.spineModel);
    if (!manager_) {
        tearDown();
        co_return std::nullopt;
    }
    const auto manager = manager_;
    co_await endCapture();
    co_await endDiarization();
    const auto stopped = co_await manager->stopSession();
    co_await Async::enterMainActor();
    co_await logEchoStatistics();
    // A finished recording is out of reach of a later cancel (sign-out) or detach.
    manager_.reset();
    tearDown();
    co_return stopped;
}

Async::Task<void> LiveMeetingPipeline::cancelSession() {
    co_await Async::enterMainActor();
    const auto self = shared_from_this();
    co_await echoRisk_->end(config_.spineModel);
    if (const auto voiceprint = config_.voiceprint; voiceprint && manager_) {
        co_await voiceprint->setSupervisor(std::nullopt);
        co_await voiceprint->end();
        co_await Async::enterMainActor();
    }
    if (const auto manager = manager_) {
        co_await manager->cancelSession();
        co_await Async::enterMainActor();
    }
    if (running_)
        running_->captureEnding->store(true);
    co_await config_.captureManager->stop();
    co_await Async::enterMainActor();
    manager_.reset();
    tearDown();
}

Async::Task<void> LiveMeetingPipeline::detachSession() {
    co_await Async::enterMainActor();
    const auto self = shared_from_this();
    co_await echoRisk_->end(config_.spineModel);
    if (!manager_) {
        tearDown();
        co_return;
    }
    const auto manager = manager_;
    co_await endCapture();
    co_await endDiarization();
    co_await manager->detachSession();
    co_await Async::enterMainActor();
    manager_.reset();
    tearDown();
}

Async::Task<void> LiveMeetingPipeline::logEchoStatistics() {
    const auto stage = aecStage_;
    if (!stage)
        co_return;
    const auto summary = co_await stage->finish();
    co_await Async::enterMainActor();
    if (!summary || summary->micFrames < 1)
        co_return;
    const std::string peak = summary->peakErleDB ? formatted(*summary->peakErleDB) : "n/a";
    const std::string frames = "micFrames=" + std::to_string(summary->micFrames) +
                               " systemFrames=" + std::to_string(summary->systemFrames);
    if (!summary->stats) {
        log_.debug("aec — peakErleDB=" + peak + " stats=unavailable " + frames);
        co_return;
    }
    log_.debug("aec — peakErleDB=" + peak + " erleDBAtStop=" + formatted(summary->stats->erleDB) +
               " erlDB=" + formatted(summary->stats->erlDB) +
               " delayMs=" + std::to_string(summary->stats->delayMs) + " " + frames);
}

void LiveMeetingPipeline::tearDown() {
    for (const auto& pump : pumps_)
        pump.cancel();
    pumps_.clear();
    if (systemPauseContinuation_)
        systemPauseContinuation_->finish();
    systemPauseContinuation_.reset();
    sessionSystemPauseSignals_.reset();
    sessionStartMs_.reset();
    config_.spineModel->elapsedSeconds.set(0);
    if (running_) {
        for (const auto& relay : running_->relays)
            relay.output.finish();
    }
    running_.reset();
    diarizationSession_.reset();
    aecStage_.reset();
    sessionResolvedMode_.reset();
    lastCaptureDegradation_.reset();
    baselineDegradation_.reset();
    persistFailing_ = false;
    // The finished recording's transcript stays in the feed until the next one subscribes.
    config_.feedModel->stop();
    config_.interimModel->reset();
}

Async::Task<std::exception_ptr> LiveMeetingPipeline::finalizeTranscriptOnly(
    TembraCore::TranscriptionId transcriptionId) {
    co_await Async::enterMainActor();
    auto manager = manager_;
    if (!manager) {
        manager = std::make_shared<TembraCore::TranscriptionManager>(
            *config_.transcriptions, *config_.segments, 35000, std::chrono::seconds(2),
            std::chrono::milliseconds(500), false, wallClockMs);
    }
    std::exception_ptr failure;
    try {
        co_await manager->finalizeTranscriptOnly(transcriptionId);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await Async::enterMainActor();
    co_return failure;
}

Async::Task<void> LiveMeetingPipeline::warmUpModel() {
    co_await Async::enterMainActor();
    const auto self = shared_from_this();
    if (loadedModel_ && diarizerWarmer_->isWarm())
        co_return;
    if (warmupTask_) {
        const Async::TaskHandle<void> warmup = *warmupTask_;
        co_await warmup.value();
        co_return;
    }
    std::weak_ptr<LiveMeetingPipeline> weak = self;
    auto task = Async::spawn(Async::MainActor::executor(), [weak]() -> Async::Task<void> {
        const auto pipeline = weak.lock();
        if (pipeline)
            co_await pipeline->runWarmUp();
    });
    warmupTask_ = task;
    co_await task.value();
    co_await Async::enterMainActor();
    warmupTask_.reset();
}

Async::Task<void> LiveMeetingPipeline::runWarmUp() {
    if (loadedModel_) {
        if (!diarizerWarmer_->isWarm())
            co_await diarizerWarmer_->warm();
        co_return;
    }
    const std::int64_t started = uptimeMs();
    log_.info("prepareModel: warming started");
    const TembraCore::ModelPresence presence = co_await config_.modelManager->presence();
    co_await Async::enterMainActor();
    std::shared_ptr<Murmora::Murmora> engine;
    if (presence.readyModel)
        engine = co_await load(*presence.readyModel);
    const std::string elapsed = std::to_string(std::max<std::int64_t>(0, uptimeMs() - started));
    if (engine) {
        loadedModel_ = LoadedModel{std::move(engine), presence.readyModel->modelId};
        log_.info("prepareModel: model warmed id=" + presence.readyModel->modelId +
                  " elapsedMs=" + elapsed);
    } else {
        log_.info("prepareModel: no verified model to warm (skipped) elapsedMs=" + elapsed);
    }
    if (!diarizerWarmer_->isWarm())
        co_await diarizerWarmer_->warm();
}

Async::Task<void> LiveMeetingPipeline::setCapturePaused(bool paused) {
    co_await config_.captureManager->setPaused(paused);
}

Async::Task<void> LiveMeetingPipeline::flushPending() {
    co_await Async::enterMainActor();
    if (const auto manager = manager_)
        co_await manager->flushPending();
}

Async::Channel<TembraCore::CaptureInterruptionEvent> LiveMeetingPipeline::interruptions() {
    if (!sessionInterruptions_)
        return TembraCore::finishedInterruptionStream();
    auto stream = *sessionInterruptions_;
    sessionInterruptions_.reset();
    return stream;
}

Async::Channel<TembraCore::SystemPauseSignal> LiveMeetingPipeline::systemPauseSignals() {
    if (!sessionSystemPauseSignals_) {
        Async::Channel<TembraCore::SystemPauseSignal> finished;
        finished.finish();
        return finished;
    }
    auto stream = *sessionSystemPauseSignals_;
    sessionSystemPauseSignals_.reset();
    return stream;
}

void LiveMeetingPipeline::releaseModel(TembraCore::ModelReleaseTrigger trigger) {
    if (!loadedModel_)
        return;
    const std::string modelId = loadedModel_->modelId;
    loadedModel_.reset();
    log_.info("releaseModel: released the warm model id=" + modelId +
              " trigger=" + std::string(TembraCore::rawValue(trigger)));
}

ModelReleaseValve::WarmModelHolder LiveMeetingPipeline::warmModelHolder(
    std::function<TembraCore::MeetingFlowState()> flowState) {
    std::weak_ptr<LiveMeetingPipeline> weak = weak_from_this();
    ModelReleaseValve::WarmModelHolder holder;
    holder.flowState = std::move(flowState);
    holder.isModelResident = [weak] {
        const auto pipeline = weak.lock();
        return pipeline && pipeline->isModelResident();
    };
    holder.isWarmupInFlight = [weak] {
        const auto pipeline = weak.lock();
        return pipeline && pipeline->isWarmupInFlight();
    };
    holder.release = [weak](TembraCore::ModelReleaseTrigger trigger) {
        if (const auto pipeline = weak.lock())
            pipeline->releaseModel(trigger);
    };
    return holder;
}

void LiveMeetingPipeline::dismissEchoRiskHint() {
    echoRisk_->dismiss(*config_.spineModel);
}

}  // namespace TembraApp
