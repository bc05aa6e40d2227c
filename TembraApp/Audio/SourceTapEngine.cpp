#include "TembraApp/Audio/SourceTapEngine.h"

#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/Audio/SystemTapPipeline.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraApp {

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

// An engine dropped without stop() still releases its source and ends its leg, so neither the
// stream nor the processing task outlives it.
SourceTapEngine::~SourceTapEngine() {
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
    std::unique_ptr<Audio::PulseRecordStream> stream;
    try {
        stream = pipeline->record(*target.context, target.source, anchorHostTime,
                                  target.fragmentFrames, endingTheLeg(pipeline, lines_.sourceGone));
    } catch (const Audio::Error& error) {
        log_.error(lines_.recordFailed(error.what()));
        pipeline->abandon();
        failCapture();
    }
    if (target.exactSource && stream->sourceName() != target.source) {
        log_.error(lines_.recordFailed("bound to another source"));
        stream->stop();
        pipeline->abandon();
        failCapture();
    }
    {
        std::lock_guard guard(lock_);
        pipeline_ = pipeline;
        stream_ = std::move(stream);
        anchor_ = anchorHostTime;
        format_ = target.format;
        isSuspended_ = false;
    }
    log_.info(lines_.started);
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
    std::unique_ptr<Audio::PulseRecordStream> stream;
    try {
        stream = pipeline->record(*target.context, target.source, anchor, target.fragmentFrames,
                                  endingTheLeg(pipeline, lines_.sourceGone));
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
    {
        std::lock_guard guard(lock_);
        wanted = pipeline_ == pipeline;
        if (wanted)
            stream_ = std::move(stream);
    }
    if (!wanted) {
        stream->stop();
        co_return;
    }
    log_.info(lines_.resumed);
}

Async::Task<void> SourceTapEngine::stop() {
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
