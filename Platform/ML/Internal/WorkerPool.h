#pragma once

// The one set of worker threads every model of the process computes on. Threads are started when a
// model asks for more than exist (never per call) and live until the process ends. The decoder
// steps through some fifty parallel regions per token, a few tens of microseconds each, so idle
// workers spin briefly before they sleep: waking a sleeping thread costs about as much as a region.

#include <cstddef>
#include <type_traits>

namespace ML::Internal {

class WorkerPool {
  public:
    // The pool never holds more than this many workers, whatever a configuration asks.
    static constexpr int maximumThreads = 64;

    static WorkerPool& shared();

    // Starts workers until `threads` threads (the caller's included) can run one region.
    void reserve(int threads);

    // Runs part(i) for every i in [0, parts), on the calling thread and at most `threads - 1`
    // workers, and returns when every part has run. Parts must not throw. Regions may be started
    // from several threads at once and from inside a part; a caller always works through its own
    // region, so a busy pool slows a region down but never stalls it.
    template <class Part>
    void run(std::size_t parts, int threads, Part&& part) {
        using Body = std::remove_reference_t<Part>;
        run(parts, threads, &part,
            [](void* body, std::size_t index) { (*static_cast<Body*>(body))(index); });
    }

  private:
    struct Region;
    struct State;
    WorkerPool();
    ~WorkerPool() = delete;
    void run(std::size_t parts, int threads, void* body, void (*call)(void*, std::size_t));
    void work();

    State* state_;
};

}  // namespace ML::Internal
