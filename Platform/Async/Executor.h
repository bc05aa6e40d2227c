#pragma once

#include <cstddef>
#include <memory>

#include "Platform/Async/UniqueFunction.h"

namespace Async {

// Somewhere jobs run. Tasks remember the executor they run on and are always resumed there.
class Executor {
  public:
    virtual ~Executor() = default;
    virtual void post(Job job) = 0;
    // True while the calling thread runs a job of this executor.
    virtual bool isCurrent() const = 0;
};

// The global concurrent executor: a fixed pool of worker threads.
class ThreadPool final : public Executor {
  public:
    explicit ThreadPool(std::size_t threads);
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process-wide pool, at least two threads; never destroyed.
    static ThreadPool& shared();

    void post(Job job) override;
    bool isCurrent() const override;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Runs the jobs posted to it one at a time, in order, on a target executor: the serial executor of
// an actor. Its queue outlives the object while a drain is scheduled, so destroying it with work
// pending is safe (the pending jobs still run).
class SerialExecutor final : public Executor {
  public:
    explicit SerialExecutor(Executor& target);
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(Job job) override;
    bool isCurrent() const override;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// A loop driven by one thread: the main actor's executor. The GUI event loop drains it through the
// wake handler; tests and the console entry drive it with runUntil.
class RunLoop final : public Executor {
  public:
    RunLoop();
    ~RunLoop() override;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void post(Job job) override;
    bool isCurrent() const override;

    // Runs the jobs queued now (and those they queue) until the queue is empty; returns how many
    // ran.
    std::size_t runPending();
    // Runs jobs, sleeping while none is queued, until done() answers true (checked after each job).
    void runUntil(UniqueFunction<bool()> done);
    // Called after every post, from the posting thread and with the loop's lock held: lets a GUI
    // loop schedule runPending(), which it must not run from inside the handler.
    void setWakeHandler(UniqueFunction<void()> wake);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The main actor: one RunLoop per process, for the views, screen models and window controllers.
struct MainActor {
    static RunLoop& executor();
    static bool isCurrent() { return executor().isCurrent(); }
};

}  // namespace Async
