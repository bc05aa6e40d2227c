#include "TembraCore/SpeechModels/ModelSelector.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace TembraCore {

std::string_view rawValue(DeviceClass deviceClass) {
    switch (deviceClass) {
        case DeviceClass::mac:
            return "mac";
        case DeviceClass::iPhone:
            return "iPhone";
        case DeviceClass::iPad:
            return "iPad";
    }
    return "mac";
}

std::optional<DeviceClass> deviceClassFromRawValue(std::string_view raw) {
    for (const auto candidate : {DeviceClass::mac, DeviceClass::iPhone, DeviceClass::iPad}) {
        if (rawValue(candidate) == raw)
            return candidate;
    }
    return std::nullopt;
}

std::string HardwareProfile::encoded() const {
    nlohmann::ordered_json json;
    json["totalRAMBytes"] = totalRAMBytes;
    json["availableRAMBytes"] = availableRAMBytes;
    json["deviceClass"] = std::string(rawValue(deviceClass));
    return json.dump();
}

std::optional<HardwareProfile> HardwareProfile::decoded(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto total = json.find("totalRAMBytes");
    const auto available = json.find("availableRAMBytes");
    const auto deviceClass = json.find("deviceClass");
    if (total == json.end() || available == json.end() || deviceClass == json.end())
        return std::nullopt;
    if (!total->is_number_integer() || !available->is_number_integer() || !deviceClass->is_string())
        return std::nullopt;
    const auto kind = deviceClassFromRawValue(deviceClass->get<std::string>());
    if (!kind)
        return std::nullopt;
    return HardwareProfile{total->get<std::int64_t>(), available->get<std::int64_t>(), *kind};
}

FixedHardwareProfileProvider::FixedHardwareProfileProvider(HardwareProfile profile)
    : fallback_(profile) {}

FixedHardwareProfileProvider::FixedHardwareProfileProvider(std::vector<HardwareProfile> profiles)
    : queue_(profiles.begin(), profiles.end() - 1), fallback_(profiles.back()) {}

HardwareProfile FixedHardwareProfileProvider::currentProfile() const {
    std::lock_guard guard(lock_);
    if (queue_.empty())
        return fallback_;
    const HardwareProfile next = queue_.front();
    queue_.pop_front();
    return next;
}

namespace {

// Bytes as gigabytes with one decimal, halves away from zero: "8.0", "17.2".
std::string gigabytes(std::int64_t bytes) {
    const double tenths = std::round(static_cast<double>(bytes) / 100000000.0);
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    return text;
}

}  // namespace

ModelSelector::ModelSelector(std::shared_ptr<const HardwareProfileProviding> hardware)
    : hardware_(std::move(hardware)) {}

ModelTier ModelSelector::choose(ModelTier preferred) const {
    const HardwareProfile profile = hardware_->currentProfile();
    const std::int64_t budget =
        profile.deviceClass == DeviceClass::mac ? profile.totalRAMBytes : profile.availableRAMBytes;
    ModelTier chosen = ModelTier::fast;
    std::string reason = "ram-floor->fast";
    for (int rank = static_cast<int>(preferred); rank >= 0; --rank) {
        const auto candidate = static_cast<ModelTier>(rank);
        if (budget < ModelCatalog::model(candidate).ramFloorBytes)
            continue;
        chosen = candidate;
        reason = candidate == preferred ? std::string("fits")
                                        : "ram-downgrade " + std::string(rawValue(preferred)) +
                                              "->" + std::string(rawValue(candidate));
        break;
    }
    log_.info("model selector chose=" + std::string(rawValue(chosen)) + " reason=" + reason +
              " class=" + std::string(rawValue(profile.deviceClass)) +
              " availGB=" + gigabytes(profile.availableRAMBytes) +
              " totalGB=" + gigabytes(profile.totalRAMBytes));
    return chosen;
}

ModelTier ModelSelector::choose(ModelTier preferred, ThermalState thermal) const {
    const ModelTier chosen = choose(preferred);
    if (thermal == ThermalState::nominal || thermal == ThermalState::fair)
        return chosen;
    if (chosen != ModelTier::fast) {
        log_.info("model selector thermal-clamp " + std::string(rawValue(chosen)) +
                  "->fast thermal=" + std::string(rawValue(thermal)));
    } else {
        log_.info("model selector thermal=" + std::string(rawValue(thermal)) + " already-fast");
    }
    return ModelTier::fast;
}

}  // namespace TembraCore
