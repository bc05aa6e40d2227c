#pragma once

// Runs blocking work (a transfer, a folder walk) on a thread of its own and resumes the awaiting
// task with its result, so long downloads never hold a worker of the shared pool.

#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "Platform/Async/Continuation.h"

namespace TessaronCore {

template <class T>
Async::Task<T> runBlocking(std::function<T()> work) {
    // The starter only refers to the named local: a lambda holding the work inside the co_await
    // expression is one GCC 12 may destroy twice.
    std::function<T()> job = std::move(work);
    auto start = [&job](Async::Continuation<T> done) {
        std::thread([job = std::move(job), done] {
            try {
                done.resume(job());
            } catch (...) {
                done.resumeThrowing(std::current_exception());
            }
        }).detach();
    };
    T result = co_await Async::withContinuation<T>(start);
    co_return result;
}

}  // namespace TessaronCore
