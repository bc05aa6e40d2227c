#pragma once

// One speech-model manager per process, over the device-wide global database, built on first
// demand and shared by every part of the application that needs it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Host/HostEnvironmentProviding.h"
#include "TembraCore/SpeechModels/ModelSelector.h"
#include "TembraCore/SpeechModels/MurmoraModelManager.h"

namespace TembraApp {

// The machine's memory from /proc/meminfo; the device class is always the desktop's.
class LiveHardwareProfileProvider final : public TembraCore::HardwareProfileProviding {
  public:
    TembraCore::HardwareProfile currentProfile() const override;
    // MemTotal and MemAvailable of a /proc/meminfo text, in bytes; the available memory is the
    // total when the text lacks it, and nothing comes back without a total.
    static std::optional<TembraCore::HardwareProfile> fromMeminfo(std::string_view text);
};

struct SharedModelManagement {
    std::shared_ptr<TembraCore::MurmoraModelManager> manager;
    std::shared_ptr<TembraCore::ModelSelector> selector;
};

namespace ModelManagementComposition {

// The process-wide model management, or nothing when the global database cannot be opened (a
// later call tries again). Concurrent first calls share one build. The first build also moves
// model folders left in the cache folder into the data folder and repairs the rows an earlier run
// left behind.
Async::Task<std::optional<SharedModelManagement>> sharedModelManagement(
    std::shared_ptr<TembraCore::DatabaseManager> database,
    std::shared_ptr<const TembraCore::HostEnvironmentProviding> host);

// How many times the shared value has been built in this process.
std::int64_t buildCount();

}  // namespace ModelManagementComposition

}  // namespace TembraApp
