#include "Platform/Audio/PulseRecordStream.h"

#include <algorithm>

#include <time.h>

#include "Platform/Audio/PulseConnection.h"

namespace Audio {

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ull +
           static_cast<std::uint64_t>(now.tv_nsec);
}

struct PulseRecordStream::State {
    std::shared_ptr<PulseContext::Connection> connection;
    PulseRecordOptions options;
    pa_stream* stream = nullptr;
    bool ready = false;
    bool ended = false;
    bool corked = false;
    std::string sourceName;
    std::uint32_t sourceIndex = PA_INVALID_INDEX;
    // Where the previous buffer's frames ended on the host clock: a buffer never starts earlier.
    std::uint64_t deliveredUntil = 0;

    State() = default;
    ~State() {
        if (!stream)
            return;
        PulseLock lock(connection->loop);
        pa_stream_unref(stream);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void refreshDevice() {
        sourceName = text(pa_stream_get_device_name(stream));
        sourceIndex = pa_stream_get_device_index(stream);
    }
    static std::string text(const char* value) { return value ? value : ""; }

    // Detaches from the server; the stream object itself is released with the state, since this
    // may run inside one of the stream's own callbacks.
    void detach() {
        if (!stream || ended)
            return;
        ended = true;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
    }
};

namespace {

using State = PulseRecordStream::State;

PulseStreamEnd endFor(const State& state) {
    pa_context* context = state.connection->context;
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        return {PulseStreamEnd::Kind::serverGone, "the connection to the sound server ended"};
    const int error = pa_context_errno(context);
    if (error == PA_ERR_KILLED || error == PA_ERR_NOENTITY)
        return {PulseStreamEnd::Kind::deviceGone, "the source " + state.sourceName + " went away"};
    return {PulseStreamEnd::Kind::failed, pa_strerror(error)};
}

void onStreamState(pa_stream* stream, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    const pa_stream_state_t now = pa_stream_get_state(stream);
    if (now == PA_STREAM_READY) {
        state->ready = true;
        state->refreshDevice();
    }
    const bool over = now == PA_STREAM_FAILED || now == PA_STREAM_TERMINATED;
    if (over && state->ready && !state->ended) {
        const PulseStreamEnd end = endFor(*state);
        state->detach();
        if (state->options.onEnd)
            state->options.onEnd(end);
    }
    pa_threaded_mainloop_signal(state->connection->loop, 0);
}

void onMoved(pa_stream*, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    state->refreshDevice();
    if (state->options.onMoved)
        state->options.onMoved(state->sourceName);
}

void onReadable(pa_stream* stream, std::size_t, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    const std::size_t frameBytes =
        sizeof(float) * static_cast<std::size_t>(state->options.channelCount);
    while (!state->ended && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (data == nullptr) carries no samples; the next buffer's host time shows the gap.
        if (data && state->options.onBuffer && !state->corked) {
            PulseRecordBuffer buffer;
            buffer.samples = static_cast<const float*>(data);
            buffer.frameCount = static_cast<std::uint32_t>(bytes / frameBytes);
            buffer.channelCount = state->options.channelCount;
            buffer.sampleRate = state->options.sampleRate;
            const std::uint64_t now = monotonicNanoseconds();
            pa_usec_t latency = 0;
            int negative = 0;
            std::uint64_t delay = 0;
            if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative)
                delay = latency * 1000;
            else
                delay = static_cast<std::uint64_t>(buffer.frameCount * 1e9 / buffer.sampleRate);
            // The latency is an estimate that wavers from buffer to buffer (and fragments read
            // in one go share one reading), so a stamp is held to the end of the previous buffer
            // and never runs ahead of now: consumers may rely on stamps never going back.
            buffer.hostTime =
                std::min(std::max(now > delay ? now - delay : 0, state->deliveredUntil), now);
            state->deliveredUntil =
                buffer.hostTime +
                static_cast<std::uint64_t>(buffer.frameCount * 1e9 / buffer.sampleRate);
            if (buffer.frameCount > 0)
                state->options.onBuffer(buffer);
        }
        if (state->ended)
            return;
        pa_stream_drop(stream);
    }
}

void signalSuccess(pa_stream*, int, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

std::unique_ptr<PulseRecordStream> PulseContext::record(const PulseRecordOptions& options) {
    Connection& c = *connection_;
    c.requireOtherThread("record");
    if (options.channelCount < 1 || options.channelCount > static_cast<int>(PA_CHANNELS_MAX) ||
        !(options.sampleRate >= 1) || options.sampleRate > PA_RATE_MAX)
        throw PulseError("record: unsupported format");

    auto state = std::make_shared<PulseRecordStream::State>();
    state->connection = connection_;
    state->options = options;
    state->corked = options.startCorked;

    PulseLock lock(c.loop);
    if (!c.isReady())
        throw PulseError("record: not connected to the sound server");
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_FLOAT32NE;
    sampleSpec.rate = static_cast<std::uint32_t>(options.sampleRate);
    sampleSpec.channels = static_cast<std::uint8_t>(options.channelCount);
    pa_channel_map map{};
    pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);
    state->stream = pa_stream_new(c.context, options.streamName.c_str(), &sampleSpec, &map);
    if (!state->stream)
        throw PulseError("record: " + c.lastError());
    pa_stream_set_state_callback(state->stream, onStreamState, state.get());
    pa_stream_set_read_callback(state->stream, onReadable, state.get());
    pa_stream_set_moved_callback(state->stream, onMoved, state.get());

    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize =
        options.fragmentFrames * static_cast<std::uint32_t>(pa_frame_size(&sampleSpec));
    int flags =
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING;
    // A named source is a choice the user made: do not let the server move us elsewhere; its
    // removal surfaces as deviceGone so the owner can decide what to do.
    if (!options.sourceName.empty())
        flags |= PA_STREAM_DONT_MOVE;
    if (options.startCorked)
        flags |= PA_STREAM_START_CORKED;
    if (pa_stream_connect_record(state->stream,
                                 options.sourceName.empty() ? nullptr : options.sourceName.c_str(),
                                 &attributes, static_cast<pa_stream_flags_t>(flags)) < 0)
        throw PulseError("record: " + c.lastError());
    while (true) {
        const pa_stream_state_t now = pa_stream_get_state(state->stream);
        if (now == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(now)) {
            const std::string reason = c.lastError();
            state->detach();
            throw PulseError(
                "record from " +
                (options.sourceName.empty() ? "the default source" : options.sourceName) + ": " +
                reason);
        }
        pa_threaded_mainloop_wait(c.loop);
    }
    return std::make_unique<PulseRecordStream>(std::move(state));
}

PulseRecordStream::PulseRecordStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

PulseRecordStream::~PulseRecordStream() {
    stop();
}

std::string PulseRecordStream::sourceName() const {
    PulseLock lock(state_->connection->loop);
    return state_->sourceName;
}

std::uint32_t PulseRecordStream::sourceIndex() const {
    PulseLock lock(state_->connection->loop);
    return state_->sourceIndex;
}

double PulseRecordStream::sampleRate() const {
    return state_->options.sampleRate;
}

int PulseRecordStream::channelCount() const {
    return state_->options.channelCount;
}

void PulseRecordStream::cork(bool paused) {
    PulseContext::Connection& c = *state_->connection;
    PulseLock lock(c.loop);
    if (state_->ended)
        throw PulseError("cork: the stream has ended");
    state_->corked = paused;
    pa_operation* operation = pa_stream_cork(state_->stream, paused ? 1 : 0, signalSuccess, c.loop);
    if (c.inLoopThread()) {
        if (operation)
            pa_operation_unref(operation);
        return;
    }
    c.await(operation, "cork");
}

bool PulseRecordStream::isCorked() const {
    PulseLock lock(state_->connection->loop);
    return state_->corked;
}

void PulseRecordStream::stop() {
    PulseLock lock(state_->connection->loop);
    state_->detach();
}

bool PulseRecordStream::isRunning() const {
    PulseLock lock(state_->connection->loop);
    return !state_->ended;
}

}  // namespace Audio
