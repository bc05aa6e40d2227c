#pragma once

// A record stream on the sound server: 32-bit float interleaved samples at a chosen rate and
// channel count (the server converts), from a named source or the default one.
//
// Threading: the handlers run on the connection's main-loop thread with its lock held. They must
// not block or allocate on the hot path (onBuffer runs for every fragment) and must not destroy
// the stream; they may call cork() or stop(). Once stop() or the destructor returns on another
// thread, no handler is running and none is called again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Audio/PulseContext.h"

namespace Audio {

// Nanoseconds of CLOCK_MONOTONIC, the clock record buffers are stamped with.
std::uint64_t monotonicNanoseconds();

struct PulseRecordBuffer {
    // `frameCount * channelCount` interleaved samples, valid only during the handler call.
    const float* samples = nullptr;
    std::uint32_t frameCount = 0;
    int channelCount = 1;
    double sampleRate = 0;
    // When the first frame was captured: the monotonic clock at delivery less the stream latency.
    std::uint64_t hostTime = 0;
};

// Why a stream stopped on its own.
struct PulseStreamEnd {
    enum class Kind {
        deviceGone,  // the source it was bound to went away
        serverGone,  // the connection to the server ended
        failed,      // the server ended the stream for another reason
    };
    Kind kind = Kind::failed;
    std::string message;
    bool operator==(const PulseStreamEnd&) const = default;
};

struct PulseRecordOptions {
    // Empty records from the default source and follows it when the default changes; a named
    // source is kept, and its removal ends the stream with deviceGone.
    std::string sourceName;
    double sampleRate = 48000;
    int channelCount = 1;
    // Requested fragment size, in frames (the server may choose another).
    std::uint32_t fragmentFrames = 1024;
    std::string streamName = "Recording";
    bool startCorked = false;

    std::function<void(const PulseRecordBuffer&)> onBuffer;
    std::function<void(const PulseStreamEnd&)> onEnd;
    // The server moved the stream to another source (by name).
    std::function<void(const std::string& sourceName)> onMoved;
};

class PulseRecordStream {
  public:
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // The source the stream records from now (resolved from the default when none was named).
    std::string sourceName() const;
    std::uint32_t sourceIndex() const;
    double sampleRate() const;
    int channelCount() const;

    // Pauses or resumes delivery without closing the stream; waits for the server unless called
    // from a handler. Throws PulseError when the stream has ended.
    void cork(bool paused);
    bool isCorked() const;
    // Ends the stream; idempotent. Safe from a handler.
    void stop();
    bool isRunning() const;

    struct State;
    explicit PulseRecordStream(std::shared_ptr<State> state);

  private:
    std::shared_ptr<State> state_;
};

}  // namespace Audio
