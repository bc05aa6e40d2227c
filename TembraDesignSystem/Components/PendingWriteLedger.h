#pragma once

// Counts the optimistic writes a screen model has started and not yet finished, and lets a caller
// wait until none is left. Main actor only; views never redraw because the count changes.

#include <cstdint>
#include <vector>

#include "Platform/Async/Continuation.h"
#include "Platform/Async/Task.h"

namespace TembraDesignSystem {

class PendingWriteLedger {
  public:
    PendingWriteLedger() = default;
    // Callers still parked are let go: the writes they wait for can no longer land anywhere.
    ~PendingWriteLedger();
    PendingWriteLedger(const PendingWriteLedger&) = delete;
    PendingWriteLedger& operator=(const PendingWriteLedger&) = delete;

    void begin() { ++inFlight_; }
    // The step from 1 to 0 resumes every parked caller, first parked first. The count is not
    // clamped: an unmatched end drives it below zero, which counts as no write in flight.
    void end();
    // Returns at once when no write is in flight; otherwise waits until the count next reaches 0.
    Async::Task<void> settle();

    std::int64_t inFlight() const { return inFlight_; }
    std::size_t parkedCount() const { return waiters_.size(); }

  private:
    std::int64_t inFlight_ = 0;
    std::vector<Async::Continuation<void>> waiters_;  // in parking order
};

// A screen model that owns a ledger.
class PendingWriteSettling {
  public:
    virtual ~PendingWriteSettling() = default;
    virtual PendingWriteLedger& pendingWrites() = 0;
    Async::Task<void> settlePendingWrites();
};

}  // namespace TembraDesignSystem
