#pragma once

// Keeps the machine from idling into sleep while a recording runs: a logind "sleep:idle" block
// inhibitor over D-Bus, held as a file descriptor. Without logind (no system bus, as in CI) the
// latch still keeps its state and stays quiet.

#include <functional>
#include <mutex>

#include "TembraCore/Audio/AppNapPrevention.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

class LinuxAppNapPrevention : public TembraCore::AppNapPrevention {
  public:
    // Takes an inhibitor and returns its descriptor, or -1 when none could be taken.
    using Inhibit = std::function<int()>;

    // The logind inhibitor.
    static int logindInhibitor();

    explicit LinuxAppNapPrevention(Inhibit inhibit = logindInhibitor);
    ~LinuxAppNapPrevention() override;

    Async::Task<void> begin() override;
    Async::Task<void> end() override;
    Async::Task<bool> isActive() override;

  private:
    TembraCore::TembraLogger log_{"audio"};
    Inhibit inhibit_;
    std::mutex mutex_;
    bool active_ = false;
    // The inhibitor's descriptor while one is held; -1 otherwise.
    int inhibitor_ = -1;
};

}  // namespace TembraApp
