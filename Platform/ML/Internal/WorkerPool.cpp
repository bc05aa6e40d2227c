#include "Platform/ML/Internal/WorkerPool.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ML::Internal {

namespace {

// How long an idle worker keeps looking for work before it sleeps.
constexpr auto idleSpin = std::chrono::microseconds(100);
// Pauses (tens of nanoseconds each) a caller waits for its region's last helpers before yielding.
constexpr int finishSpins = 2048;

void relax() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

struct WorkerPool::Region {
    void* body = nullptr;
    void (*call)(void*, std::size_t) = nullptr;
    std::size_t parts = 0;
    std::atomic<std::size_t> next{0};
    // Workers inside the region; the caller's stack frame holds it until this is back at 0.
    std::atomic<int> active{0};
    // Workers that may still join; guarded by the pool's mutex.
    int helpersLeft = 0;

    void runParts() {
        for (std::size_t index = next.fetch_add(1); index < parts; index = next.fetch_add(1))
            call(body, index);
    }
};

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    // Regions that still take helpers; guarded by `mutex`.
    std::vector<Region*> open;
    // Raised under `mutex` whenever a region opens, so a worker going to sleep cannot miss it.
    std::atomic<std::uint64_t> generation{0};
    int sleeping = 0;  // guarded by `mutex`
    int workers = 0;   // guarded by `mutex`
};

WorkerPool& WorkerPool::shared() {
    // Never destroyed: its threads may still be waking when the process exits.
    static WorkerPool* const pool = new WorkerPool();
    return *pool;
}

WorkerPool::WorkerPool() : state_(new State()) {}

void WorkerPool::reserve(int threads) {
    const int wanted = std::clamp(threads, 1, maximumThreads) - 1;
    std::lock_guard lock(state_->mutex);
    while (state_->workers < wanted) {
        std::thread([this] { work(); }).detach();
        ++state_->workers;
    }
}

void WorkerPool::run(std::size_t parts, int threads, void* body, void (*call)(void*, std::size_t)) {
    Region region;
    region.body = body;
    region.call = call;
    region.parts = parts;
    State& state = *state_;
    bool shared = false;
    if (threads > 1 && parts > 1) {
        std::lock_guard lock(state.mutex);
        region.helpersLeft = static_cast<int>(
            std::min<std::size_t>({static_cast<std::size_t>(threads - 1), parts - 1,
                                   static_cast<std::size_t>(state.workers)}));
        if (region.helpersLeft > 0) {
            state.open.push_back(&region);
            state.generation.fetch_add(1, std::memory_order_release);
            shared = true;
            if (state.sleeping > 0)
                state.wake.notify_all();
        }
    }
    region.runParts();
    if (!shared)
        return;
    {
        std::lock_guard lock(state.mutex);
        std::erase(state.open, &region);
    }
    // Helpers still inside are finishing a part each, microseconds of work: spin for about that
    // long, then yield. Past that a helper has most likely lost its core (more threads than free
    // cores, as on a busy machine), and spinning on would keep it from the core it needs.
    for (int spins = 0; region.active.load(std::memory_order_acquire) != 0; ++spins) {
        if (spins < finishSpins)
            relax();
        else
            std::this_thread::yield();
    }
}

void WorkerPool::work() {
    State& state = *state_;
    for (;;) {
        const std::uint64_t seen = state.generation.load(std::memory_order_acquire);
        Region* region = nullptr;
        {
            std::lock_guard lock(state.mutex);
            for (Region* candidate : state.open) {
                if (candidate->next.load(std::memory_order_relaxed) < candidate->parts) {
                    region = candidate;
                    break;
                }
            }
            if (region != nullptr) {
                region->active.fetch_add(1, std::memory_order_relaxed);
                if (--region->helpersLeft == 0)
                    std::erase(state.open, region);
            }
        }
        if (region != nullptr) {
            region->runParts();
            region->active.fetch_sub(1, std::memory_order_release);
            continue;
        }
        const auto until = std::chrono::steady_clock::now() + idleSpin;
        bool woken = false;
        while (!woken && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 64 && !woken; ++i) {
                relax();
                woken = state.generation.load(std::memory_order_acquire) != seen;
            }
        }
        if (woken)
            continue;
        std::unique_lock lock(state.mutex);
        ++state.sleeping;
        state.wake.wait(lock,
                        [&] { return state.generation.load(std::memory_order_acquire) != seen; });
        --state.sleeping;
    }
}

}  // namespace ML::Internal
