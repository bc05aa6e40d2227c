#include "Platform/Async/Executor.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Async {

namespace {
thread_local const void* currentPool = nullptr;
thread_local const void* currentSerial = nullptr;
thread_local const void* currentRunLoop = nullptr;
}  // namespace

struct ThreadPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

ThreadPool::ThreadPool(std::size_t threads) : state_(std::make_shared<State>()) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        state_->threads.emplace_back([state = state_.get()] {
            currentPool = state;
            for (;;) {
                Job job;
                {
                    std::unique_lock lock(state->mutex);
                    state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
                    if (state->jobs.empty())
                        return;
                    job = std::move(state->jobs.front());
                    state->jobs.pop_front();
                }
                job();
            }
        });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (auto& thread : state_->threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

ThreadPool& ThreadPool::shared() {
    static ThreadPool* pool = new ThreadPool(std::max(2u, std::thread::hardware_concurrency()));
    return *pool;
}

void ThreadPool::post(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

bool ThreadPool::isCurrent() const {
    return currentPool == state_.get();
}

struct SerialExecutor::State : std::enable_shared_from_this<SerialExecutor::State> {
    explicit State(Executor& target) : target(target) {}

    Executor& target;
    std::mutex mutex;
    std::deque<Job> jobs;
    bool scheduled = false;

    void schedule() {
        target.post([self = shared_from_this()] { self->drain(); });
    }

    // Runs a bounded batch, then yields the target thread so one busy actor cannot starve others.
    void drain() {
        const void* outer = currentSerial;
        currentSerial = this;
        for (int i = 0; i < 64; ++i) {
            Job job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty()) {
                    scheduled = false;
                    currentSerial = outer;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
        currentSerial = outer;
        schedule();
    }
};

SerialExecutor::SerialExecutor(Executor& target) : state_(std::make_shared<State>(target)) {}
SerialExecutor::~SerialExecutor() = default;

void SerialExecutor::post(Job job) {
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        schedule = !std::exchange(state_->scheduled, true);
    }
    if (schedule)
        state_->schedule();
}

bool SerialExecutor::isCurrent() const {
    return currentSerial == state_.get();
}

struct RunLoop::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    UniqueFunction<void()> wakeHandler;
};

RunLoop::RunLoop() : state_(std::make_unique<State>()) {}
RunLoop::~RunLoop() = default;

void RunLoop::post(Job job) {
    // Wakes under the lock: once the job is queued the loop may run it and its owner end the loop,
    // so nothing of the loop may be touched after the lock is let go.
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    state_->wake.notify_all();
    if (state_->wakeHandler)
        state_->wakeHandler();
}

bool RunLoop::isCurrent() const {
    return currentRunLoop == state_.get();
}

std::size_t RunLoop::runPending() {
    const void* outer = std::exchange(currentRunLoop, state_.get());
    std::size_t ran = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->jobs.empty())
                break;
            job = std::move(state_->jobs.front());
            state_->jobs.pop_front();
        }
        job();
        ++ran;
    }
    currentRunLoop = outer;
    return ran;
}

void RunLoop::runUntil(UniqueFunction<bool()> done) {
    const void* outer = std::exchange(currentRunLoop, state_.get());
    while (!done()) {
        Job job;
        {
            // Polls: what ends the wait (a task finishing elsewhere) need not post here.
            std::unique_lock lock(state_->mutex);
            if (!state_->wake.wait_for(lock, std::chrono::milliseconds(2),
                                       [&] { return !state_->jobs.empty(); })) {
                continue;
            }
            job = std::move(state_->jobs.front());
            state_->jobs.pop_front();
        }
        job();
    }
    currentRunLoop = outer;
}

void RunLoop::setWakeHandler(UniqueFunction<void()> wake) {
    std::lock_guard lock(state_->mutex);
    state_->wakeHandler = std::move(wake);
}

RunLoop& MainActor::executor() {
    static RunLoop* loop = new RunLoop();
    return *loop;
}

}  // namespace Async
