#pragma once

// Memory pressure from the kernel's pressure stall information: a trigger on /proc/pressure/memory
// fires when tasks stalled on memory for 150 ms within one second, and each firing is handed to the
// main actor. Where the kernel offers no such trigger (no PSI, or no permission) nothing fires.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace TembraApp {

// One running source of pressure events; cancelling (or destroying) it stops the events.
class MemoryPressureSource {
  public:
    virtual ~MemoryPressureSource() = default;
    virtual void cancel() = 0;
};

class MemoryPressureWatcher final : public MemoryPressureSource {
  public:
    static constexpr const char* defaultPath = "/proc/pressure/memory";
    static constexpr int stallMicroseconds = 150'000;  // within each window
    static constexpr int windowMicroseconds = 1'000'000;

    // `onPressure` runs on the main actor. Answers none (logged once) where no trigger can be set.
    static std::unique_ptr<MemoryPressureWatcher> start(std::function<void()> onPressure,
                                                        const std::string& path = defaultPath);
    ~MemoryPressureWatcher() override;
    void cancel() override;

  private:
    MemoryPressureWatcher(int pressureFd, int wakeFd, std::function<void()> onPressure);
    void run();

    int pressureFd_;
    int wakeFd_;  // an eventfd that ends the wait
    std::function<void()> onPressure_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace TembraApp
