#include "Murmora/Audio/AudioInputOptions.h"

#include "Murmora/Core/CodingError.h"
#include "Murmora/Core/JSONCoding.h"

namespace Murmora {

using namespace JSONCoding;

namespace {
constexpr const char* specificKey = "specificChannel";
constexpr const char* sumKey = "sumChannels";
constexpr const char* payloadKey = "_0";
}  // namespace

std::string ChannelMode::toJSON() const {
    Json payload = Json::object();
    if (kind_ == Kind::specificChannel)
        payload[payloadKey] = channel_;
    else if (channels_)
        payload[payloadKey] = *channels_;
    Json object = Json::object();
    object[kind_ == Kind::specificChannel ? specificKey : sumKey] = std::move(payload);
    return serialize(object);
}

ChannelMode ChannelMode::fromJSON(std::string_view json) {
    const Json object = parse(json);
    const bool specific = object.is_object() && object.contains(specificKey);
    const bool summed = object.is_object() && object.contains(sumKey);
    if (specific == summed)
        throw CodingError("Invalid number of keys found, expected one.");
    const Json& payload = member(object, specific ? specificKey : sumKey);
    if (!payload.is_object())
        throw CodingError(std::string("Expected an object under \"") +
                          (specific ? specificKey : sumKey) + "\"");
    if (specific)
        return specificChannel(static_cast<int>(requiredInt(payload, payloadKey)));
    return sumChannels(optionalIntegers(payload, payloadKey));
}

}  // namespace Murmora
