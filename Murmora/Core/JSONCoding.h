#pragma once

// JSON reading and writing shared by the engine's records. Internal: include from .cpp files only.
// The helpers are compiled once, in JSONCoding.cpp, and parsing and writing go through `parse` and
// `serialize`: JSON's parser and writer are large templates that every file calling them directly
// would compile again.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Murmora/Core/CodingError.h"

namespace Murmora::JSONCoding {

using Json = nlohmann::ordered_json;

// A 32-bit float as the double with the same shortest decimal text, so 0.1f is written 0.1.
double number(float value);
Json numbers(const std::vector<float>& values);
Json parse(std::string_view text);
// Compact text, or indented by `indent` spaces; text that is not well-formed UTF-8 is written with
// U+FFFD when `replaceInvalidUTF8` is set and refused otherwise.
std::string serialize(const Json& value, int indent = -1, bool replaceInvalidUTF8 = false);
const Json& member(const Json& object, const char* key);
bool present(const Json& object, const char* key);
[[noreturn]] void wrongKind(const char* key, const char* kind);
bool boolean(const Json& value, const char* key);
std::int64_t integer(const Json& value, const char* key);
double real(const Json& value, const char* key);
std::string text(const Json& value, const char* key);
std::vector<int> integers(const Json& value, const char* key);
std::vector<float> floats(const Json& value, const char* key);
bool requiredBool(const Json& object, const char* key);
std::int64_t requiredInt(const Json& object, const char* key);
float requiredFloat(const Json& object, const char* key);
double requiredDouble(const Json& object, const char* key);
std::string requiredText(const Json& object, const char* key);
std::optional<float> optionalFloat(const Json& object, const char* key);
std::optional<std::string> optionalText(const Json& object, const char* key);
std::optional<std::vector<int>> optionalIntegers(const Json& object, const char* key);

}  // namespace Murmora::JSONCoding
