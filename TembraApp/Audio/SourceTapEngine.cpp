#include "TembraApp/Audio/SourceTapEngine.h"

#include "Platform/Async/Spawn.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/Audio/SystemTapPipeline.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraApp {

// What the server's handlers and the moving task share with an engine that follows the default
// output. `engine` is cleared under `lock` when the engine stops, so a move never outlives it.
struct SourceTapEngine::Follower {
    std::mutex lock;
    SourceTapEngine* engine = nullptr;
    std::shared_ptr<Audio::PulseContext> context;
    int handler = 0;
    // A move is scheduled and has not begun: further changes ride on it.
    std::atomic<bool> scheduled{false};
};

namespace {

[[noreturn]] void failCapture() {
    throw TembraCore::TembraError(TembraCore::TembraError::Audio::systemAudioCaptureFailed);
}

// Runs on the server's thread when the stream stops on its own: the leg ends, and stays ended.
std::function<void(const Audio::PulseStreamEnd&)> endingTheLeg(
    std::shared_ptr<SystemTapPipeline> pipeline, std::string line) {
    return [pipeline = std::move(pipeline), line = std::move(line)](const Audio::PulseStreamEnd&) {
        TembraCore::TembraLogger("audio").error(line);
        pipeline->endLeg();
    };
}

}  // namespace

SourceTapEngine::SourceTapEngine(std::string server, Lines lines)
    : server_(std::move(server)), lines_(std::move(lines)) {}

std::optional<std::string> SourceTapEngine::currentDefaultSource(Audio::PulseContext&) {
    return std::nullopt;
}

void SourceTapEngine::scheduleFollow(const std::shared_ptr<Follower>& follower) {
    if (follower->scheduled.exchange(true))
        return;
    auto move = [follower]() -> Async::Task<void> {
        follower->scheduled.store(false);
        std::lock_guard guard(follower->lock);
        if (follower->engine)
            follower->engine->followDefault(*follower->context);
        co_return;
    };
    Async::spawn(Async::ThreadPool::shared(), std::move(move));
}

void SourceTapEngine::startFollowing(std::shared_ptr<Audio::PulseContext> context) {
    auto follower = std::make_shared<Follower>();
    follower->engine = this;
    follower->context = std::move(context);
    // A new default output arrives as a server change; the output recorded going away as a sink
    // removal (its stream's end schedules a move too).
    follower->handler = follower->context->addEventHandler([weak = std::weak_ptr(follower)](
                                                               const Audio::PulseEvent& event) {
        using Facility = Audio::PulseEvent::Facility;
        const bool relevant =
            event.facility == Facility::server ||
            (event.facility == Facility::sink && event.kind == Audio::PulseEvent::Kind::removed);
        if (!relevant)
            return;
        if (auto follower = weak.lock())
            scheduleFollow(follower);
    });
    std::lock_guard guard(lock_);
    follower_ = std::move(follower);
}

void SourceTapEngine::stopFollowing() {
    std::shared_ptr<Follower> follower;
    {
        std::lock_guard guard(lock_);
        follower = std::move(follower_);
    }
    if (!follower)
        return;
    follower->context->removeEventHandler(follower->handler);
    std::lock_guard guard(follower->lock);
    follower->engine = nullptr;
}

void SourceTapEngine::followDefault(Audio::PulseContext& context) {
    std::shared_ptr<SystemTapPipeline> pipeline;
    std::string current;
    bool ended = false;
    std::uint64_t anchor = 0;
    std::uint32_t fragmentFrames = 0;
    {
        std::lock_guard guard(lock_);
        // A paused leg has no stream, nor has a leg whose resume is opening one: the resume
        // records whatever is the default then, and looks again once it has.
        if (!pipeline_ || isSuspended_ || !stream_)
            return;
        pipeline = pipeline_;
        current = source_;
        ended = !streamEnded_ || streamEnded_->load();
        anchor = anchor_;
        fragmentFrames = fragmentFrames_;
    }
    if (pipeline->legEnded())
        return;
    std::optional<std::string> next;
    try {
        next = currentDefaultSource(context);
    } catch (const Audio::Error& error) {
        log_.error(lines_.recordFailed(error.what()));
    }
    if (next && *next == current && !ended)
        return;
    auto endIfStopped = [&] {
        if (!ended)
            return;
        log_.error(lines_.sourceGone);
        pipeline->endLeg();
    };
    if (!next) {
        endIfStopped();
        return;
    }
    auto streamEnded = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<Audio::PulseRecordStream> stream;
    try {
        stream = pipeline->record(context, *next, anchor, fragmentFrames,
                                  onStreamEnd(pipeline, streamEnded));
    } catch (const Audio::Error& error) {
        log_.error(lines_.recordFailed(error.what()));
        endIfStopped();
        return;
    }
    if (stream->sourceName() != *next) {
        stream->stop();
        log_.error(lines_.recordFailed("bound to another source"));
        endIfStopped();
        return;
    }
    std::unique_ptr<Audio::PulseRecordStream> previous;
    bool wanted = false;
    {
        std::lock_guard guard(lock_);
        wanted = pipeline_ == pipeline && !isSuspended_ && stream_;
        if (wanted) {
            previous = std::exchange(stream_, std::move(stream));
            source_ = *next;
            streamEnded_ = streamEnded;
        }
    }
    // Streams are stopped outside the lock, as their handlers may take it.
    if (!wanted) {
        stream->stop();
        return;
    }
    if (previous)
        previous->stop();
    log_.info(lines_.followed(*next));
}

std::function<void(const Audio::PulseStreamEnd&)> SourceTapEngine::onStreamEnd(
    std::shared_ptr<SystemTapPipeline> pipeline, std::shared_ptr<std::atomic<bool>> ended) {
    std::shared_ptr<Follower> follower;
    {
        std::lock_guard guard(lock_);
        follower = follower_;
    }
    if (!follower) {
        auto end = endingTheLeg(std::move(pipeline), lines_.sourceGone);
        return [end, ended](const Audio::PulseStreamEnd& reason) {
            ended->store(true);
            end(reason);
        };
    }
    // The output recorded went away: the move decides whether another takes its place.
    return [weak = std::weak_ptr(follower), ended](const Audio::PulseStreamEnd&) {
        ended->store(true);
        if (auto follower = weak.lock())
            scheduleFollow(follower);
    };
}

// An engine dropped without stop() still releases its source and ends its leg, so neither the
// stream nor the processing task outlives it.
SourceTapEngine::~SourceTapEngine() {
    stopFollowing();
    if (stream_)
        stream_->stop();
    stream_.reset();
    if (pipeline_)
        pipeline_->endLeg();
}

Async::Task<Async::Channel<TembraCore::CapturedSamples>> SourceTapEngine::start(
    std::uint64_t anchorHostTime) {
    Resolution resolution = resolve(false);
    if (!resolution.target)
        failCapture();
    Target target = std::move(*resolution.target);
    auto pipeline = SystemTapPipeline::make(target.format, target.poolFrames, lines_.dropLabel,
                                            {lines_.fellBehind});
    if (!pipeline) {
        log_.error(lines_.formatFailed);
        failCapture();
    }
    pipeline->startProcessing(levels_);
    if (lines_.followed)
        startFollowing(target.context);
    auto streamEnded = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<Audio::PulseRecordStream> stream;
    try {
        stream = pipeline->record(*target.context, target.source, anchorHostTime,
                                  target.fragmentFrames, onStreamEnd(pipeline, streamEnded));
    } catch (const Audio::Error& error) {
        log_.error(lines_.recordFailed(error.what()));
        stopFollowing();
        pipeline->abandon();
        failCapture();
    }
    if (target.exactSource && stream->sourceName() != target.source) {
        log_.error(lines_.recordFailed("bound to another source"));
        stream->stop();
        stopFollowing();
        pipeline->abandon();
        failCapture();
    }
    std::shared_ptr<Follower> follower;
    {
        std::lock_guard guard(lock_);
        pipeline_ = pipeline;
        stream_ = std::move(stream);
        anchor_ = anchorHostTime;
        format_ = target.format;
        isSuspended_ = false;
        source_ = target.source;
        streamEnded_ = streamEnded;
        fragmentFrames_ = target.fragmentFrames;
        follower = follower_;
    }
    log_.info(lines_.started);
    // A change while the stream was opening has found no pipeline to move: look once more.
    if (follower)
        scheduleFollow(follower);
    co_return pipeline->samples();
}

Async::Task<void> SourceTapEngine::suspend() {
    std::unique_ptr<Audio::PulseRecordStream> stream;
    {
        std::lock_guard guard(lock_);
        if (isSuspended_ || !pipeline_)
            co_return;
        isSuspended_ = true;
        stream = std::move(stream_);
    }
    if (!stream)
        co_return;
    stream->stop();
    stream.reset();
    log_.info(lines_.suspended);
}

Async::Task<void> SourceTapEngine::resume() {
    std::shared_ptr<SystemTapPipeline> pipeline;
    std::uint64_t anchor = 0;
    std::optional<Audio::Format> format;
    {
        std::lock_guard guard(lock_);
        if (!isSuspended_)
            co_return;
        isSuspended_ = false;
        pipeline = pipeline_;
        anchor = anchor_;
        format = format_;
    }
    // A leg that has ended (its source went away) is not reopened.
    if (!pipeline || pipeline->legEnded())
        co_return;
    Resolution resolution = resolve(true);
    if (!resolution.target) {
        if (!resolution.endLogged)
            log_.error(lines_.resumeFailed);
        pipeline->endLeg();
        co_return;
    }
    Target target = std::move(*resolution.target);
    if (!format || target.format != *format) {
        log_.error(lines_.resumeMismatch);
        pipeline->endLeg();
        co_return;
    }
    auto streamEnded = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<Audio::PulseRecordStream> stream;
    try {
        stream = pipeline->record(*target.context, target.source, anchor, target.fragmentFrames,
                                  onStreamEnd(pipeline, streamEnded));
    } catch (const Audio::Error& error) {
        log_.error(lines_.recordFailed(error.what()));
        log_.error(lines_.resumeFailed);
        pipeline->endLeg();
        co_return;
    }
    if (target.exactSource && stream->sourceName() != target.source) {
        stream->stop();
        log_.error(lines_.resumeFailed);
        pipeline->endLeg();
        co_return;
    }
    // A stop while the stream was opening has taken the pipeline: the stream is not wanted. It is
    // stopped outside the lock, as its handlers may take it.
    bool wanted = false;
    std::shared_ptr<Follower> follower;
    {
        std::lock_guard guard(lock_);
        wanted = pipeline_ == pipeline;
        if (wanted) {
            stream_ = std::move(stream);
            source_ = target.source;
            streamEnded_ = streamEnded;
            follower = follower_;
        }
    }
    if (!wanted) {
        stream->stop();
        co_return;
    }
    log_.info(lines_.resumed);
    // The default output may have changed again while the stream was opening.
    if (follower)
        scheduleFollow(follower);
}

Async::Task<void> SourceTapEngine::stop() {
    stopFollowing();
    std::shared_ptr<SystemTapPipeline> pipeline;
    std::unique_ptr<Audio::PulseRecordStream> stream;
    {
        std::lock_guard guard(lock_);
        pipeline = std::move(pipeline_);
        stream = std::move(stream_);
    }
    if (stream) {
        stream->stop();
        stream.reset();
    }
    if (pipeline) {
        co_await pipeline->drain();
        const int dropped = pipeline->pool().drops().dropped();
        if (dropped > 0)
            log_.warn(lines_.droppedTotal(dropped));
        const int oversized = pipeline->pool().oversizedFrames();
        if (lines_.reportsOversized && oversized > 0)
            log_.error("system-audio tap: " + std::to_string(oversized) +
                       " oversized callback(s) dropped");
    }
    log_.info(lines_.stopped);
}

}  // namespace TembraApp
