#include "TembraCore/Gateway/GatewayJSON.h"

#include <limits>

namespace TembraCore::gateway_json {

std::optional<Json> parseObject(std::string_view body) {
    if (body.size() > maxBodyBytes)
        return std::nullopt;
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        throw Unreadable{};
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

namespace json_reader_detail {

const Json& present(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr)
        throw Unreadable{};
    return *value;
}

std::int64_t integerOf(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw Unreadable{};
        return static_cast<std::int64_t>(unsignedValue);
    }
    throw Unreadable{};
}

}  // namespace json_reader_detail

std::string requiredString(const Json& object, const char* key) {
    const Json& value = json_reader_detail::present(object, key);
    if (!value.is_string())
        throw Unreadable{};
    return value.get<std::string>();
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        throw Unreadable{};
    return value->get<std::string>();
}

bool requiredBool(const Json& object, const char* key) {
    const Json& value = json_reader_detail::present(object, key);
    if (!value.is_boolean())
        throw Unreadable{};
    return value.get<bool>();
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_boolean())
        throw Unreadable{};
    return value->get<bool>();
}

std::int64_t requiredInteger(const Json& object, const char* key) {
    return json_reader_detail::integerOf(json_reader_detail::present(object, key));
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    return json_reader_detail::integerOf(*value);
}

const Json& requiredObject(const Json& object, const char* key) {
    const Json& value = json_reader_detail::present(object, key);
    if (!value.is_object())
        throw Unreadable{};
    return value;
}

const Json* optionalObject(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value != nullptr && !value->is_object())
        throw Unreadable{};
    return value;
}

std::optional<std::vector<std::string>> optionalStrings(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_array())
        throw Unreadable{};
    std::vector<std::string> strings;
    strings.reserve(value->size());
    for (const Json& element : *value) {
        if (!element.is_string())
            throw Unreadable{};
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

}  // namespace TembraCore::gateway_json
