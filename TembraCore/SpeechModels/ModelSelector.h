#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/SpeechModels/ModelCatalog.h"
#include "TembraCore/Transcription/ThermalState.h"

namespace TembraCore {

enum class DeviceClass { mac, iPhone, iPad };
std::string_view rawValue(DeviceClass deviceClass);
std::optional<DeviceClass> deviceClassFromRawValue(std::string_view raw);

struct HardwareProfile {
    std::int64_t totalRAMBytes = 0;
    std::int64_t availableRAMBytes = 0;
    DeviceClass deviceClass = DeviceClass::mac;

    // {"totalRAMBytes":…,"availableRAMBytes":…,"deviceClass":"mac"}
    std::string encoded() const;
    // Nothing unless all three keys are there with values of their kinds.
    static std::optional<HardwareProfile> decoded(std::string_view json);

    bool operator==(const HardwareProfile&) const = default;
};

class HardwareProfileProviding {
  public:
    virtual ~HardwareProfileProviding() = default;
    // Never fails; callable from any thread.
    virtual HardwareProfile currentProfile() const = 0;
};

// Hands out a list of profiles in order, then repeats the last one.
class FixedHardwareProfileProvider final : public HardwareProfileProviding {
  public:
    explicit FixedHardwareProfileProvider(HardwareProfile profile);
    // At least one profile.
    explicit FixedHardwareProfileProvider(std::vector<HardwareProfile> profiles);

    HardwareProfile currentProfile() const override;

  private:
    mutable std::mutex lock_;
    mutable std::deque<HardwareProfile> queue_;
    HardwareProfile fallback_;
};

// Names the tier this machine can afford; loads nothing.
class ModelSelector {
  public:
    explicit ModelSelector(std::shared_ptr<const HardwareProfileProviding> hardware);

    ModelTier choose(ModelTier preferred) const;
    // Drops to `fast` when the machine runs serious or critical.
    ModelTier choose(ModelTier preferred, ThermalState thermal) const;

  private:
    std::shared_ptr<const HardwareProfileProviding> hardware_;
    TembraLogger log_{"model"};
};

}  // namespace TembraCore
