#pragma once

// The libpulse side of PulseContext, shared by the context and its record streams. Internal to
// Platform/Audio: include only from its .cpp files.

#include <pulse/pulseaudio.h>

#include <map>
#include <string>

#include "Platform/Audio/PulseContext.h"

namespace Audio {

struct PulseContext::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool wasReady = false;
    bool disconnectReported = false;
    std::map<int, EventHandler> handlers;
    int nextHandlerID = 1;
    DisconnectHandler onDisconnect;

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool inLoopThread() const { return pa_threaded_mainloop_in_thread(loop) != 0; }
    bool isReady() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }
    std::string lastError() const { return pa_strerror(pa_context_errno(context)); }
    // Throws PulseError when the caller is the main-loop thread, which would wait for itself.
    void requireOtherThread(const char* what) const;
    // Waits (lock held) until `operation` ends; throws PulseError when it was refused or cut off.
    void await(pa_operation* operation, const std::string& what);
};

// Holds the main-loop lock, except on the main-loop thread, which already holds it while it runs
// our callbacks (and may not take it again).
class PulseLock {
  public:
    explicit PulseLock(pa_threaded_mainloop* loop)
        : loop_(pa_threaded_mainloop_in_thread(loop) ? nullptr : loop) {
        if (loop_)
            pa_threaded_mainloop_lock(loop_);
    }
    ~PulseLock() {
        if (loop_)
            pa_threaded_mainloop_unlock(loop_);
    }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

}  // namespace Audio
