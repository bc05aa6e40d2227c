#include "TembraApp/Audio/LinuxMicrophoneCapture.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/Audio/LinuxAudioDeviceLossListener.h"
#include "TembraCore/Audio/MicRebuildPolicy.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraApp {

using TembraCore::CaptureDegradation;
using TembraCore::CapturedSamples;
using TembraCore::MicBindingObservation;
using TembraCore::MicRebuildDecision;
using TembraCore::TembraError;

std::string_view rawValue(TapRebuildReason reason) {
    switch (reason) {
        case TapRebuildReason::deviceChange:
            return "device-change";
        case TapRebuildReason::engineLeftChosenDevice:
            return "engine-left-chosen-device";
        case TapRebuildReason::resume:
            return "resume";
        case TapRebuildReason::starvation:
            return "starvation";
    }
    return "device-change";
}

// The session's connection to the server and the record stream currently on it. The stream is
// replaced by every rebuild; the connection lives until stop().
struct LinuxMicrophoneCapture::Engine {
    explicit Engine(std::shared_ptr<Audio::PulseContext> context) : context(std::move(context)) {}

    // The source the stream is to record from; empty for the default source.
    std::string boundSourceName() const {
        std::lock_guard guard(mutex);
        return boundSource;
    }
    void bind(std::string sourceName) {
        std::lock_guard guard(mutex);
        boundSource = std::move(sourceName);
    }
    void setStream(std::unique_ptr<Audio::PulseRecordStream> newStream) {
        std::unique_lock guard(mutex);
        std::swap(stream, newStream);
        guard.unlock();
        if (newStream)
            newStream->stop();
    }
    // Stops the stream outside the mutex: stopping waits for its handlers.
    void removeTap() { setStream(nullptr); }
    bool isRunning() const {
        std::lock_guard guard(mutex);
        return stream && stream->isRunning();
    }
    // The source the stream really records from, or none without a running stream.
    std::optional<std::uint32_t> deviceIndex() const {
        std::lock_guard guard(mutex);
        if (!stream || !stream->isRunning())
            return std::nullopt;
        return stream->sourceIndex();
    }

    const std::shared_ptr<Audio::PulseContext> context;
    mutable std::mutex mutex;
    std::string boundSource;
    std::unique_ptr<Audio::PulseRecordStream> stream;
};

// The rate and channel count of the source a record stream would open on.
struct LinuxMicrophoneCapture::InputFormat {
    double sampleRate = 0;
    int channelCount = 0;
};

namespace {

const Audio::PulseSourceInfo* sourceNamed(const std::vector<Audio::PulseSourceInfo>& sources,
                                          const std::string& name) {
    auto found = std::find_if(sources.begin(), sources.end(),
                              [&](const auto& source) { return source.name == name; });
    return found == sources.end() ? nullptr : &*found;
}

// The default source's index; none when the server cannot tell. Index 0 is a real source here.
std::optional<std::uint32_t> defaultInputID(Audio::PulseContext& context) {
    try {
        const auto info = context.serverInfo();
        const auto sources = context.sources();
        const auto* source = sourceNamed(sources, info.defaultSourceName);
        if (source == nullptr)
            return std::nullopt;
        return source->index;
    } catch (const Audio::PulseError&) {
        return std::nullopt;
    }
}

std::optional<std::uint32_t> resolveUID(Audio::PulseContext& context, const std::string& uid) {
    try {
        const auto sources = context.sources();
        const auto* source = sourceNamed(sources, uid);
        if (source == nullptr)
            return std::nullopt;
        return source->index;
    } catch (const Audio::PulseError&) {
        return std::nullopt;
    }
}

Async::Task<void> runProcessing(std::shared_ptr<RawFrameChannel> raw,
                                std::shared_ptr<MicFrameProcessor> processor,
                                Async::Channel<CapturedSamples> samples,
                                Async::Channel<float> levels,
                                TembraCore::DegradationStream degradations) {
    const TembraCore::TembraLogger log("audio");
    while (auto entry = co_await raw->stream.next()) {
        if (raw->drops.claimFirstReport())
            log.warn(
                "mic capture: the processing task fell behind — dropping the oldest raw frames");
        raw->deliverUnlessReleased(*entry, [&](const RawFrame& frame) {
            auto output = processor->process(frame);
            if (output.chunk)
                samples.yield(std::move(*output.chunk));
            if (output.level)
                levels.yield(*output.level);
            if (output.silenceEvent == TembraCore::MicSilenceDetector::Event::silenceDetected)
                degradations.yield(
                    CaptureDegradation::of(CaptureDegradation::Kind::micProducingSilence));
            if (output.silenceEvent == TembraCore::MicSilenceDetector::Event::recovered)
                degradations.yield(std::nullopt);
        });
    }
    samples.finish();
}

std::string sourceText(TembraCore::CaptureSource source) {
    return std::string(TembraCore::rawValue(source));
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

std::string decimalText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

std::shared_ptr<LinuxMicrophoneCapture> LinuxMicrophoneCapture::make(
    TembraCore::CaptureSource source, std::optional<std::string> preferredInputUID,
    SyncAnchorProvider syncAnchorProvider) {
    return std::make_shared<LinuxMicrophoneCapture>(source, std::move(preferredInputUID),
                                                    std::move(syncAnchorProvider));
}

LinuxMicrophoneCapture::LinuxMicrophoneCapture(TembraCore::CaptureSource source,
                                               std::optional<std::string> preferredInputUID,
                                               SyncAnchorProvider syncAnchorProvider)
    : source_(source),
      preferredInputUID_(preferredInputUID && !preferredInputUID->empty()
                             ? std::move(preferredInputUID)
                             : std::nullopt),
      syncAnchorProvider_(std::move(syncAnchorProvider)) {}

LinuxMicrophoneCapture::~LinuxMicrophoneCapture() {
    if (lossListener_)
        lossListener_->cancel();
    if (engine_)
        engine_->removeTap();
    if (rawChannel_)
        rawChannel_->stream.finish();
}

// MARK: binding

std::optional<std::uint32_t> LinuxMicrophoneCapture::bindChosenDevice(Engine& engine) const {
    engine.bind({});
    if (!preferredInputUID_)
        return std::nullopt;
    std::vector<Audio::PulseSourceInfo> sources;
    try {
        sources = engine.context->sources();
    } catch (const Audio::PulseError& error) {
        log_.error(std::string("mic capture: could not bind chosen input device (") + error.what() +
                   ")");
        throw TembraError(TembraError::Audio::captureEngineFailed);
    }
    const auto* source = sourceNamed(sources, *preferredInputUID_);
    if (source == nullptr) {
        log_.info(
            "mic capture: saved input device absent (uid present, unresolved) — using OS default");
        return std::nullopt;
    }
    engine.bind(source->name);
    const std::string name = source->description.empty() ? "?" : source->description;
    log_.info("mic capture: bound chosen input device (name=" + name + ")");
    return source->index;
}

std::optional<LinuxMicrophoneCapture::InputFormat> LinuxMicrophoneCapture::inputFormat(
    Engine& engine) const {
    try {
        std::string name = engine.boundSourceName();
        if (name.empty())
            name = engine.context->serverInfo().defaultSourceName;
        const auto sources = engine.context->sources();
        const auto* source = sourceNamed(sources, name);
        if (source == nullptr)
            return std::nullopt;
        return InputFormat{source->sampleRate, source->channelCount};
    } catch (const Audio::PulseError&) {
        return std::nullopt;
    }
}

void LinuxMicrophoneCapture::installTap(const std::shared_ptr<Engine>& engine,
                                        const InputFormat& format,
                                        const std::shared_ptr<RawFrameChannel>& raw,
                                        std::uint64_t anchor) {
    Audio::PulseRecordOptions options;
    // A chosen source is held on to (its removal ends the stream); otherwise the stream follows
    // the default source.
    options.sourceName = engine->boundSourceName();
    options.sampleRate = format.sampleRate;
    options.channelCount = format.channelCount;
    options.fragmentFrames = tapBufferFrames;
    options.streamName = "Microphone";
    // Runs on the server connection's thread: copy the first channel and hand it on, nothing else.
    const std::uint64_t tap = raw->openTap();
    options.onBuffer = [raw, anchor, tap](const Audio::PulseRecordBuffer& buffer) {
        const std::uint64_t hostTime =
            buffer.hostTime != 0 ? buffer.hostTime : Audio::monotonicNanoseconds();
        raw->drops.yield(
            RawFrameChannel::Tapped{
                tap, makeRawFrame(buffer.samples, buffer.frameCount, buffer.channelCount,
                                  buffer.sampleRate, hostTime, anchor)},
            raw->stream);
    };
    std::weak_ptr<LinuxMicrophoneCapture> weak = weak_from_this();
    const double rate = format.sampleRate;
    const int channels = format.channelCount;
    // These run on the connection's thread too; the object is only touched off it, so its last
    // reference is never dropped there.
    options.onEnd = [weak, rate, channels](const Audio::PulseStreamEnd&) {
        Async::ThreadPool::shared().post([weak, rate, channels] {
            if (auto self = weak.lock())
                self->onEngineConfigurationChange(false, rate, channels);
        });
    };
    options.onMoved = [weak, rate, channels](const std::string&) {
        Async::ThreadPool::shared().post([weak, rate, channels] {
            if (auto self = weak.lock())
                self->onEngineConfigurationChange(true, rate, channels);
        });
    };
    engine->setStream(engine->context->record(options));
}

// MARK: session

Async::Task<TembraCore::MicCaptureStreams> LinuxMicrophoneCapture::start() {
    std::shared_ptr<Engine> engine;
    try {
        engine = std::make_shared<Engine>(std::make_shared<Audio::PulseContext>("Tembra"));
    } catch (const Audio::PulseError& error) {
        log_.error(std::string("mic capture: engine failed to start — ") + error.what());
        throw TembraError(TembraError::Audio::captureEngineFailed);
    }
    const auto bound = bindChosenDevice(*engine);
    const auto format = inputFormat(*engine);
    if (!format || !(format->sampleRate > 0) || format->channelCount < 1) {
        log_.error("mic capture: input format unavailable (rate=" +
                   decimalText(format ? format->sampleRate : 0.0) + ")");
        throw TembraError(TembraError::Audio::captureEngineFailed);
    }
    std::shared_ptr<MicFrameProcessor> processor =
        MicFrameProcessor::make(source_, format->sampleRate);
    if (!processor) {
        log_.error("mic capture: could not build 16kHz converter");
        throw TembraError(TembraError::Audio::captureEngineFailed);
    }
    const std::uint64_t anchor = syncAnchorProvider_();
    auto raw = std::make_shared<RawFrameChannel>();
    Async::Channel<CapturedSamples> samples;
    auto task = Async::spawn(
        Async::ThreadPool::shared(),
        [raw, processor, samples, levels = levelStream_, degradations = degradationStream_] {
            return runProcessing(raw, processor, samples, levels, degradations);
        });
    try {
        installTap(engine, *format, raw, anchor);
    } catch (const std::exception& error) {
        engine->removeTap();
        task.cancel();
        raw->stream.finish();
        samples.finish();
        log_.error(std::string("mic capture: engine failed to start — ") + error.what());
        throw TembraError(TembraError::Audio::captureEngineFailed);
    }
    const auto defaultInput = defaultInputID(*engine->context);
    {
        std::lock_guard guard(lock_);
        engine_ = engine;
        processingTask_ = task;
        sampleContinuation_ = samples;
        rawChannel_ = raw;
        anchor_ = anchor;
        boundChosenDeviceID_ = bound;
        lastKnownDefaultInput_ = defaultInput;
    }
    // With a chosen source its arrivals and removals matter too; otherwise only the default does.
    // The listener calls on its own connection's thread; the object is only touched off it.
    std::weak_ptr<LinuxMicrophoneCapture> weak = weak_from_this();
    auto listener = LinuxAudioDeviceLossListener::listen(preferredInputUID_.has_value(), [weak] {
        Async::ThreadPool::shared().post([weak] {
            if (auto self = weak.lock())
                self->onDeviceEvent();
        });
    });
    {
        std::lock_guard guard(lock_);
        lossListener_ = std::move(listener);
    }
    log_.info("mic capture started (source=" + sourceText(source_) + ")");
    TembraCore::MicCaptureStreams streams{samples, levelStream_, degradationStream_,
                                          TembraCore::finishedInterruptionStream()};
    co_return streams;
}

Async::Task<void> LinuxMicrophoneCapture::stop() {
    std::shared_ptr<Engine> engine;
    std::optional<Async::TaskHandle<void>> task;
    std::optional<Async::Channel<CapturedSamples>> samples;
    std::shared_ptr<RawFrameChannel> raw;
    std::unique_ptr<AudioListenerCancellable> listener;
    {
        std::lock_guard guard(lock_);
        engine.swap(engine_);
        task.swap(processingTask_);
        samples.swap(sampleContinuation_);
        raw.swap(rawChannel_);
        listener.swap(lossListener_);
        ++rebuildGeneration_;
        isSuspended_ = false;
    }
    // Built before the await: GCC 12 mishandles such temporaries inside a co_await expression.
    std::function<void(LinuxMicrophoneCapture&)> drain = [](LinuxMicrophoneCapture&) {};
    co_await onRebuildQueue(std::move(drain));
    if (listener)
        listener->cancel();
    if (engine)
        engine->removeTap();
    if (raw)
        raw->stream.finish();
    if (task)
        co_await task->value();
    if (samples)
        samples->finish();
    levelStream_.finish();
    degradationStream_.finish();
    if (raw && raw->drops.dropped() > 0)
        log_.warn("mic capture: " + std::to_string(raw->drops.dropped()) +
                  " raw frame(s) dropped this session (processing task fell behind)");
    log_.info("mic capture stopped (source=" + sourceText(source_) + ")");
}

Async::Task<void> LinuxMicrophoneCapture::suspend() {
    std::shared_ptr<Engine> engine;
    std::shared_ptr<RawFrameChannel> raw;
    {
        std::lock_guard guard(lock_);
        if (isSuspended_ || !engine_)
            co_return;
        isSuspended_ = true;
        ++rebuildGeneration_;
        engine = engine_;
        raw = rawChannel_;
    }
    // Built before the await: GCC 12 mishandles such temporaries inside a co_await expression.
    std::function<void(LinuxMicrophoneCapture&)> drain = [](LinuxMicrophoneCapture&) {};
    co_await onRebuildQueue(std::move(drain));
    engine->removeTap();
    // Buffers the stream recorded before it was removed may still wait for the processing task:
    // nothing may arrive while suspended.
    if (raw)
        raw->releaseTaps();
    log_.info("mic capture suspended (paused — device released)");
}

Async::Task<void> LinuxMicrophoneCapture::resume() {
    {
        std::lock_guard guard(lock_);
        if (!isSuspended_)
            co_return;
        isSuspended_ = false;
    }
    rebuildTap(TapRebuildReason::resume);
    log_.info("mic capture resumed");
}

Async::Task<void> LinuxMicrophoneCapture::restartStalledCapture() {
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        if (isSuspended_ || !engine_ || !rawChannel_)
            co_return;
        generation = ++rebuildGeneration_;
    }
    std::function<void(LinuxMicrophoneCapture&)> restart =
        [generation](LinuxMicrophoneCapture& self) {
            if (self.isCurrent(generation, true))
                self.rebuildTap(TapRebuildReason::starvation);
        };
    co_await onRebuildQueue(std::move(restart));
}

Async::Task<void> LinuxMicrophoneCapture::endStalledLeg() {
    std::function<void(LinuxMicrophoneCapture&)> end = [](LinuxMicrophoneCapture& self) {
        {
            std::lock_guard guard(self.lock_);
            ++self.rebuildGeneration_;
        }
        self.endLeg();
    };
    co_await onRebuildQueue(std::move(end));
}

void LinuxMicrophoneCapture::endLeg() {
    std::shared_ptr<RawFrameChannel> raw;
    std::optional<Async::Channel<CapturedSamples>> samples;
    {
        std::lock_guard guard(lock_);
        raw.swap(rawChannel_);
        samples.swap(sampleContinuation_);
    }
    if (raw)
        raw->stream.finish();
    if (samples)
        samples->finish();
}

// MARK: rebuild

void LinuxMicrophoneCapture::rebuildTap(TapRebuildReason reason) {
    std::shared_ptr<Engine> engine;
    std::shared_ptr<RawFrameChannel> raw;
    std::uint64_t anchor = 0;
    {
        std::lock_guard guard(lock_);
        engine = engine_;
        raw = rawChannel_;
        anchor = anchor_;
    }
    if (!engine || !raw)
        return;
    engine->removeTap();
    std::optional<std::uint32_t> bound;
    try {
        bound = bindChosenDevice(*engine);
    } catch (const TembraError&) {
        log_.error(
            "mic capture: rebuild could not bind chosen device — falling back to OS default");
        engine->bind({});
    }
    const auto defaultInput = defaultInputID(*engine->context);
    {
        std::lock_guard guard(lock_);
        boundChosenDeviceID_ = bound;
        lastKnownDefaultInput_ = defaultInput;
    }
    const auto format = inputFormat(*engine);
    if (!format || !(format->sampleRate > 0) || format->channelCount < 1) {
        log_.error("mic capture: rebuild found no usable input format — ending the mic leg");
        endLeg();
        return;
    }
    try {
        installTap(engine, *format, raw, anchor);
    } catch (const std::exception&) {
        log_.error("mic capture: rebuild failed to restart the engine — ending the mic leg");
        endLeg();
        return;
    }
    log_.info("mic capture: tap rebuilt (reason=" + std::string(rawValue(reason)) +
              ", running=" + boolText(engine->isRunning()) + ")");
}

// MARK: device changes

void LinuxMicrophoneCapture::onDeviceEvent() {
    // Notifications are handled one at a time, in order.
    std::weak_ptr<LinuxMicrophoneCapture> weak = weak_from_this();
    deviceQueue_.post([weak] {
        if (auto self = weak.lock())
            self->handleDeviceChange();
    });
}

void LinuxMicrophoneCapture::handleDeviceChange() {
    std::shared_ptr<Engine> engine;
    bool suspended = false;
    {
        std::lock_guard guard(lock_);
        engine = engine_;
        suspended = isSuspended_;
    }
    if (!engine)
        return;
    if (suspended) {
        const auto current = defaultInputID(*engine->context);
        {
            std::lock_guard guard(lock_);
            lastKnownDefaultInput_ = current;
        }
        log_.debug("mic capture: device change while suspended — deferred to resume");
        return;
    }
    if (preferredInputUID_) {
        scheduleChosenDeviceCheck();
        return;
    }
    const auto current = defaultInputID(*engine->context);
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        if (!TembraCore::MicRebuildPolicy::needsRebuild(
                MicBindingObservation::osDefault(lastKnownDefaultInput_, current))) {
            generation = 0;
        } else {
            generation = ++rebuildGeneration_;
            lastKnownDefaultInput_ = current;
        }
    }
    if (generation == 0) {
        log_.debug("mic capture: device-list notification without a binding change — ignored");
        return;
    }
    degradationStream_.yield(CaptureDegradation::of(CaptureDegradation::Kind::deviceChanged));
    log_.info("mic capture: input device changed mid-recording — scheduling rebuild");
    runAfterDebounce(generation, false, [](LinuxMicrophoneCapture& self) {
        self.rebuildTap(TapRebuildReason::deviceChange);
    });
}

void LinuxMicrophoneCapture::scheduleChosenDeviceCheck() {
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        if (isSuspended_)
            return;
        generation = ++rebuildGeneration_;
    }
    runAfterDebounce(generation, true,
                     [](LinuxMicrophoneCapture& self) { self.checkChosenDevice(); });
}

void LinuxMicrophoneCapture::checkChosenDevice() {
    std::shared_ptr<Engine> engine;
    std::optional<std::uint32_t> bound;
    {
        std::lock_guard guard(lock_);
        engine = engine_;
        bound = boundChosenDeviceID_;
    }
    if (!engine)
        return;
    const auto resolved = resolveUID(*engine->context, *preferredInputUID_);
    const auto observation = MicBindingObservation::chosen(resolved, bound, engine->deviceIndex());
    switch (TembraCore::MicRebuildPolicy::decide(observation)) {
        case MicRebuildDecision::none:
            log_.debug(
                "mic capture: chosen input device unchanged and in use — nothing to rebuild");
            return;
        case MicRebuildDecision::deviceChanged:
            degradationStream_.yield(
                CaptureDegradation::of(CaptureDegradation::Kind::deviceChanged));
            log_.info("mic capture: chosen input device changed mid-recording — rebuilding");
            rebuildTap(TapRebuildReason::deviceChange);
            return;
        case MicRebuildDecision::engineLeftChosenDevice:
            log_.info("mic capture: the engine left the chosen input device — rebinding it");
            rebuildTap(TapRebuildReason::engineLeftChosenDevice);
            return;
    }
}

void LinuxMicrophoneCapture::onEngineConfigurationChange(bool running, double inputRate,
                                                         int channels) {
    {
        std::lock_guard guard(lock_);
        if (!engine_)
            return;
    }
    log_.info("mic capture: audio engine configuration changed (running=" + boolText(running) +
              ", inputRate=" + std::to_string(static_cast<long long>(inputRate)) +
              ", channels=" + std::to_string(channels) + ")");
    if (preferredInputUID_)
        scheduleChosenDeviceCheck();
}

void LinuxMicrophoneCapture::runAfterDebounce(std::uint64_t generation, bool skipWhenSuspended,
                                              std::function<void(LinuxMicrophoneCapture&)> work) {
    std::weak_ptr<LinuxMicrophoneCapture> weak = weak_from_this();
    auto& clock = Async::ContinuousClock::shared();
    clock.scheduleTimer(
        clock.now() + std::chrono::duration_cast<Async::Clock::Duration>(rebuildDebounce),
        [weak, generation, skipWhenSuspended, work = std::move(work)]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            self->rebuildQueue_.post([weak, generation, skipWhenSuspended, work = std::move(work)] {
                auto self = weak.lock();
                if (self && self->isCurrent(generation, skipWhenSuspended))
                    work(*self);
            });
        });
}

Async::Task<void> LinuxMicrophoneCapture::onRebuildQueue(
    std::function<void(LinuxMicrophoneCapture&)> work) {
    std::weak_ptr<LinuxMicrophoneCapture> weak = weak_from_this();
    auto start = [this, weak, work = std::move(work)](Async::Continuation<void> done) mutable {
        rebuildQueue_.post([weak, work = std::move(work), done] {
            if (auto self = weak.lock())
                work(*self);
            done.resume();
        });
    };
    auto ran = Async::withContinuation<void>(std::move(start));
    co_await ran;
}

bool LinuxMicrophoneCapture::isCurrent(std::uint64_t generation, bool requireRunning) const {
    std::lock_guard guard(lock_);
    return rebuildGeneration_ == generation && !(requireRunning && isSuspended_);
}

}  // namespace TembraApp
