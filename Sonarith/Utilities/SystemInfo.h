#pragma once

// The host line the model loader appends to its timings, logged once per process, and the
// package's default model configuration.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

// What the host line is made of.
struct HostFacts {
    std::string operatingSystem;             // kernel name and release, "Linux 6.1.0"
    std::string architecture;                // "x86_64"
    std::optional<std::string> cpuModel;     // from /proc/cpuinfo
    std::optional<std::string> productName;  // from /sys/class/dmi/id/product_name
    long activeProcessors = 0;
    long processors = 0;
    std::uint64_t physicalMemoryBytes = 0;
    bool operator==(const HostFacts&) const = default;

    static HostFacts current();
};

namespace SystemInfo {

// "<os>, arch=<arch>, chip=<chip>, cores=<active>/<all>, mem=<memory>, rosetta=false": the chip
// is the processor's model name, else the machine's product name, else "UnknownChip". Nothing on
// Linux translates another architecture's code, so rosetta is always false.
std::string summary();
std::string summary(const HostFacts& facts);

// The first "model name" of /proc/cpuinfo text, or nothing.
std::optional<std::string> cpuModelName(const std::string& cpuinfo);
// Bytes in binary units as the platform writes them: "512 bytes", "1.5 KB", "16 GB".
std::string formatMemory(std::uint64_t bytes);

}  // namespace SystemInfo

// Logs "Host environment: " and the host line once per process.
class SystemInfoReporter {
  public:
    static SystemInfoReporter& shared();
    void logOnce(const AppLogger& logger);

  private:
    std::mutex mutex_;
    bool didLog_ = false;
};

namespace MLModelConfigurationUtils {

// The given compute units, kernels on every hardware thread (the runtime has no GPU whose
// low-precision accumulation could be allowed; every choice runs on the CPU).
ML::MLModelConfiguration defaultConfiguration(ML::MLComputeUnits computeUnits);

}  // namespace MLModelConfigurationUtils

}  // namespace Sonarith
