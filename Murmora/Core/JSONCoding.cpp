#include "Murmora/Core/JSONCoding.h"

#include <charconv>
#include <cstdlib>

namespace Murmora::JSONCoding {

double number(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::strtod(std::string(buffer, result.ptr).c_str(), nullptr);
}

Json numbers(const std::vector<float>& values) {
    Json array = Json::array();
    for (float value : values)
        array.push_back(number(value));
    return array;
}

std::string serialize(const Json& value, int indent, bool replaceInvalidUTF8) {
    return value.dump(indent, ' ', false,
                      replaceInvalidUTF8 ? Json::error_handler_t::replace
                                         : Json::error_handler_t::strict);
}

Json parse(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw CodingError(std::string("malformed JSON: ") + error.what());
    }
}

const Json& member(const Json& object, const char* key) {
    if (!object.is_object())
        throw CodingError(std::string("expected an object holding \"") + key + "\"");
    const auto found = object.find(key);
    if (found == object.end())
        throw CodingError(std::string("missing key \"") + key + "\"");
    return *found;
}

bool present(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

[[noreturn]] void wrongKind(const char* key, const char* kind) {
    throw CodingError(std::string("key \"") + key + "\" must hold " + kind);
}

bool boolean(const Json& value, const char* key) {
    if (!value.is_boolean())
        wrongKind(key, "a boolean");
    return value.get<bool>();
}

std::int64_t integer(const Json& value, const char* key) {
    if (!value.is_number_integer())
        wrongKind(key, "an integer");
    return value.get<std::int64_t>();
}

double real(const Json& value, const char* key) {
    if (!value.is_number())
        wrongKind(key, "a number");
    return value.get<double>();
}

std::string text(const Json& value, const char* key) {
    if (!value.is_string())
        wrongKind(key, "a string");
    return value.get<std::string>();
}

std::vector<int> integers(const Json& value, const char* key) {
    if (!value.is_array())
        wrongKind(key, "an array of integers");
    std::vector<int> result;
    for (const auto& element : value)
        result.push_back(static_cast<int>(integer(element, key)));
    return result;
}

std::vector<float> floats(const Json& value, const char* key) {
    if (!value.is_array())
        wrongKind(key, "an array of numbers");
    std::vector<float> result;
    for (const auto& element : value)
        result.push_back(static_cast<float>(real(element, key)));
    return result;
}

bool requiredBool(const Json& object, const char* key) {
    return boolean(member(object, key), key);
}

std::int64_t requiredInt(const Json& object, const char* key) {
    return integer(member(object, key), key);
}

float requiredFloat(const Json& object, const char* key) {
    return static_cast<float>(real(member(object, key), key));
}

double requiredDouble(const Json& object, const char* key) {
    return real(member(object, key), key);
}

std::string requiredText(const Json& object, const char* key) {
    return text(member(object, key), key);
}

std::optional<float> optionalFloat(const Json& object, const char* key) {
    if (!present(object, key))
        return std::nullopt;
    return static_cast<float>(real(object.at(key), key));
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
    if (!present(object, key))
        return std::nullopt;
    return text(object.at(key), key);
}

std::optional<std::vector<int>> optionalIntegers(const Json& object, const char* key) {
    if (!present(object, key))
        return std::nullopt;
    return integers(object.at(key), key);
}

}  // namespace Murmora::JSONCoding
