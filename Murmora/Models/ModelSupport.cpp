#include "Murmora/Models/ModelSupport.h"

#include <algorithm>
#include <set>

#include "Murmora/Core/JSONCoding.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using JSONCoding::Json;
using Names = std::vector<std::string>;

constexpr std::string_view defaultModelName = "openai_whisper-base";

bool contains(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void appendNew(Names& names, const Names& more) {
    for (const auto& name : more) {
        if (!contains(names, name))
            names.push_back(name);
    }
}

Names withoutRepeats(const Names& names) {
    Names result;
    appendNew(result, names);
    return result;
}

std::vector<DeviceSupport> merged(const std::vector<DeviceSupport>& read,
                                  const std::vector<DeviceSupport>& builtIn) {
    std::set<std::string> readIdentifiers;
    for (const auto& device : read)
        readIdentifiers.insert(device.identifiers.begin(), device.identifiers.end());

    std::vector<DeviceSupport> result;
    for (const auto& device : read) {
        const auto match = std::find_if(builtIn.begin(), builtIn.end(), [&](const auto& known) {
            return std::any_of(known.identifiers.begin(), known.identifiers.end(),
                               [&](const auto& id) { return contains(device.identifiers, id); });
        });
        if (match == builtIn.end()) {
            result.push_back(device);
            continue;
        }
        DeviceSupport combined{
            device.chips, device.identifiers,
            ModelSupport{device.models.defaultModel, withoutRepeats(device.models.supported), {}}};
        appendNew(combined.models.supported, match->models.supported);
        result.push_back(std::move(combined));
    }
    for (const auto& known : builtIn) {
        const bool claimed =
            std::any_of(known.identifiers.begin(), known.identifiers.end(),
                        [&](const auto& id) { return readIdentifiers.count(id) > 0; });
        if (!claimed)
            result.push_back(known);
    }
    return result;
}

Names texts(const Json& value, const char* key) {
    if (!value.is_array())
        JSONCoding::wrongKind(key, "an array of strings");
    Names result;
    for (const auto& element : value)
        result.push_back(JSONCoding::text(element, key));
    return result;
}

DeviceSupport deviceFromJSON(const Json& object) {
    if (!object.is_object())
        JSONCoding::wrongKind("device_support", "an array of objects");
    const auto& models = JSONCoding::member(object, "models");
    return DeviceSupport{JSONCoding::optionalText(object, "chips"),
                         texts(JSONCoding::member(object, "identifiers"), "identifiers"),
                         ModelSupport{JSONCoding::requiredText(models, "default"),
                                      texts(JSONCoding::member(models, "supported"), "supported"),
                                      {}}};
}

Json deviceToJSON(const DeviceSupport& device) {
    Json object = Json::object();
    if (device.chips)
        object["chips"] = *device.chips;
    object["identifiers"] = device.identifiers;
    object["models"] =
        Json{{"default", device.models.defaultModel}, {"supported", device.models.supported}};
    return object;
}

// ["Mac14", "Mac15", "Mac16"]
std::string quotedList(const Names& names) {
    std::string text = "[";
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "\"" : ", \"") + names[k] + "\"";
    return text + "]";
}

ModelSupportConfig makeBuiltInSupportConfig() {
    const Names listT = {"openai_whisper-base", "openai_whisper-base.en", "openai_whisper-tiny",
                         "openai_whisper-tiny.en"};
    const Names listS = {"openai_whisper-tiny",  "openai_whisper-tiny.en",
                         "openai_whisper-base",  "openai_whisper-base.en",
                         "openai_whisper-small", "openai_whisper-small.en"};
    Names listP = listS;
    for (const char* name :
         {"openai_whisper-large-v2_949MB", "openai_whisper-large-v2_turbo_955MB",
          "openai_whisper-large-v3_947MB", "openai_whisper-large-v3_turbo_954MB",
          "distil-whisper_distil-large-v3_594MB", "distil-whisper_distil-large-v3_turbo_600MB",
          "openai_whisper-large-v3-v20240930_626MB",
          "openai_whisper-large-v3-v20240930_turbo_632MB"})
        listP.emplace_back(name);
    Names listM = listS;
    for (const char* name :
         {"openai_whisper-large-v2", "openai_whisper-large-v2_949MB", "openai_whisper-large-v3",
          "openai_whisper-large-v3_947MB", "distil-whisper_distil-large-v3",
          "distil-whisper_distil-large-v3_594MB", "openai_whisper-large-v3-v20240930_626MB"})
        listM.emplace_back(name);
    Names listL = listS;
    for (const char* name :
         {"openai_whisper-large-v2", "openai_whisper-large-v2_949MB",
          "openai_whisper-large-v2_turbo", "openai_whisper-large-v2_turbo_955MB",
          "openai_whisper-large-v3", "openai_whisper-large-v3_947MB",
          "openai_whisper-large-v3_turbo", "openai_whisper-large-v3_turbo_954MB",
          "distil-whisper_distil-large-v3", "distil-whisper_distil-large-v3_594MB",
          "distil-whisper_distil-large-v3_turbo", "distil-whisper_distil-large-v3_turbo_600MB",
          "openai_whisper-large-v3-v20240930", "openai_whisper-large-v3-v20240930_turbo",
          "openai_whisper-large-v3-v20240930_626MB",
          "openai_whisper-large-v3-v20240930_turbo_632MB"})
        listL.emplace_back(name);

    std::vector<DeviceSupport> devices = {
        {"A12, A13, S9, S10",
         {"iPhone11", "iPhone12", "iPad12,1", "iPad12,2", "Watch7", "Watch8"},
         {"openai_whisper-tiny", listT, {}}},
        {"A16, A17 Pro, A18",
         {"iPhone15", "iPhone16", "iPhone17", "iPad15,7", "iPad15,8", "iPad16,1", "iPad16,2"},
         {"openai_whisper-base", listP, {}}},
        {"M1",
         {"MacBookPro17,1", "MacBookPro18,1", "MacBookPro18,2", "MacBookPro18,3", "MacBookPro18,4",
          "MacBookAir10,1", "Macmini9,1",     "iMac21,1",       "iMac21,2",       "Mac13",
          "iPad13,4",       "iPad13,5",       "iPad13,6",       "iPad13,7",       "iPad13,8",
          "iPad13,9",       "iPad13,10",      "iPad13,11",      "iPad13,16",      "iPad13,17"},
         {"openai_whisper-large-v3-v20240930_626MB", listM, {}}},
        {"M2, M3, M4",
         {"Mac14", "Mac15", "Mac16", "iPad14,3", "iPad14,4", "iPad14,5", "iPad14,6", "iPad14,8",
          "iPad14,9", "iPad14,10", "iPad14,11", "iPad15", "iPad16"},
         {"openai_whisper-large-v3-v20240930", listL, {}}},
        {"A14",
         {"iPhone13", "iPad13,1", "iPad13,2", "iPad13,18", "iPad13,19"},
         {"openai_whisper-base", listS, {}}},
        {"A15", {"iPhone14", "iPad14,1", "iPad14,2"}, {"openai_whisper-base", listP, {}}},
    };
    return ModelSupportConfig("murmora-coreml-fallback", "0.4", std::move(devices), false);
}

}  // namespace

ModelSupportConfig::ModelSupportConfig(std::string repoName, std::string repoVersion,
                                       std::vector<DeviceSupport> deviceSupports,
                                       bool includeFallback)
    : repoName(std::move(repoName)),
      repoVersion(std::move(repoVersion)),
      deviceSupports(std::move(deviceSupports)) {
    if (includeFallback) {
        const auto& builtIn = Constants::builtInSupportConfig();
        if (builtIn.repoName.find(this->repoName) != std::string::npos)
            this->deviceSupports = merged(this->deviceSupports, builtIn.deviceSupports);
    }
    for (const auto& device : this->deviceSupports)
        appendNew(knownModels, device.models.supported);
    defaultSupport = DeviceSupport{
        std::nullopt, {}, ModelSupport{std::string(defaultModelName), knownModels, {}}};
    for (auto& device : this->deviceSupports) {
        device.models.disabled.clear();
        for (const auto& name : knownModels) {
            if (!contains(device.models.supported, name))
                device.models.disabled.push_back(name);
        }
    }
}

ModelSupportConfig ModelSupportConfig::fromJSON(std::string_view text) {
    const auto json = JSONCoding::parse(text);
    const auto& devicesJSON = JSONCoding::member(json, "device_support");
    if (!devicesJSON.is_array())
        JSONCoding::wrongKind("device_support", "an array of objects");
    std::vector<DeviceSupport> devices;
    for (const auto& device : devicesJSON)
        devices.push_back(deviceFromJSON(device));
    return ModelSupportConfig(JSONCoding::requiredText(json, "name"),
                              JSONCoding::requiredText(json, "version"), std::move(devices));
}

std::string ModelSupportConfig::toJSON() const {
    Json devices = Json::array();
    for (const auto& device : deviceSupports)
        devices.push_back(deviceToJSON(device));
    return JSONCoding::serialize(
        Json{{"name", repoName}, {"version", repoVersion}, {"device_support", devices}});
}

ModelSupport ModelSupportConfig::supportForDevice(std::string_view deviceIdentifier) const {
    const DeviceSupport* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& device : deviceSupports) {
        for (const auto& identifier : device.identifiers) {
            if (!deviceIdentifier.starts_with(identifier))
                continue;
            if (best == nullptr || identifier.size() > bestLength) {
                best = &device;
                bestLength = identifier.size();
            }
        }
    }
    if (best == nullptr) {
        TessaronCore::Logging::info("No device support found for " + std::string(deviceIdentifier) +
                                    ", using default");
        return defaultSupport.models;
    }
    TessaronCore::Logging::debug("Matched " + std::string(deviceIdentifier) +
                                 " to devices: " + quotedList(best->identifiers));
    return best->models;
}

namespace Constants {

const ModelSupportConfig& builtInSupportConfig() {
    static const ModelSupportConfig config = makeBuiltInSupportConfig();
    return config;
}

const std::vector<std::string>& builtInKnownModels() {
    static const std::vector<std::string> names = builtInSupportConfig().knownModels;
    return names;
}

}  // namespace Constants

}  // namespace Murmora
