#pragma once

// The computer waking from sleep, as logind announces it: its PrepareForSleep signal on the system
// bus carries false once the system has resumed. Each wake is handed to the main actor. Without a
// system bus (containers, some sessions) nothing fires and detection relies on its own cadence.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct sd_bus;
struct sd_bus_slot;

namespace TembraApp {

// One running source of wake events; cancelling (or destroying) it stops the events.
class SystemWakeSource {
  public:
    virtual ~SystemWakeSource() = default;
    virtual void cancel() = 0;
};

class SystemWakeWatcher final : public SystemWakeSource {
  public:
    // `onWake` runs on the main actor. Answers none where the system bus cannot be watched.
    static std::unique_ptr<SystemWakeWatcher> start(std::function<void()> onWake);
    ~SystemWakeWatcher() override;
    void cancel() override;

  private:
    SystemWakeWatcher(sd_bus* bus, int wakeFd, std::function<void()> onWake);
    void run();

    sd_bus* bus_;                  // owned
    sd_bus_slot* slot_ = nullptr;  // owned
    int wakeFd_;                   // an eventfd that ends the wait
    std::function<void()> onWake_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace TembraApp
