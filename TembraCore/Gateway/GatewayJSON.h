#pragma once

// Strict readers of gateway JSON for the gateway sources only: keys exactly as named, unknown keys
// ignored, null counted as absent, and a wrong JSON type anywhere making the whole body
// unreadable (the readers throw `Unreadable`, which each decoder turns into "no value").

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore::gateway_json {

using Json = nlohmann::json;

// A gateway reply is a small JSON object; anything larger is treated as unreadable rather than
// parsed and held.
inline constexpr std::size_t maxBodyBytes = 1024 * 1024;

struct Unreadable {};

// The body as a JSON object, or none (too large, not JSON, not an object).
std::optional<Json> parseObject(std::string_view body);

// The member, or nullptr when absent or null.
const Json* member(const Json& object, const char* key);

std::string requiredString(const Json& object, const char* key);
std::optional<std::string> optionalString(const Json& object, const char* key);
bool requiredBool(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);
std::int64_t requiredInteger(const Json& object, const char* key);
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key);
const Json& requiredObject(const Json& object, const char* key);
const Json* optionalObject(const Json& object, const char* key);
// An array of strings; absent or null gives none.
std::optional<std::vector<std::string>> optionalStrings(const Json& object, const char* key);

// Runs `read` on the parsed body; none when the body is not an object or `read` finds it
// unreadable.
template <class Read>
auto decodeBody(std::string_view body, Read read) -> std::optional<decltype(read(Json()))> {
    const auto object = parseObject(body);
    if (!object)
        return std::nullopt;
    try {
        return read(*object);
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

}  // namespace TembraCore::gateway_json
