#include "TembraCore/Auth/JSONWebKey.h"

#include <nlohmann/json.hpp>

namespace TembraCore {

namespace json_web_key_detail {

using nlohmann::json;

// A present text member, an absent one (missing or null), or a mistyped one (throws).
std::optional<std::string> optionalText(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return found->get<std::string>();  // a non-text value throws
}

std::string requiredText(const json& object, const char* name) {
    std::optional<std::string> text = optionalText(object, name);
    if (!text)
        throw std::invalid_argument(name);
    return *text;
}

json keyObject(const JSONWebKey& key) {
    json object{{"kid", key.kid}, {"kty", key.kty}};
    if (key.alg)
        object["alg"] = *key.alg;
    if (key.modulus)
        object["n"] = *key.modulus;
    if (key.exponent)
        object["e"] = *key.exponent;
    return object;
}

}  // namespace json_web_key_detail

std::string JSONWebKey::json() const {
    return json_web_key_detail::keyObject(*this).dump();
}

std::optional<JSONWebKey> JSONWebKeySet::key(std::string_view kid) const {
    for (const JSONWebKey& candidate : keys) {
        if (candidate.kid == kid)
            return candidate;
    }
    return std::nullopt;
}

std::optional<JSONWebKeySet> JSONWebKeySet::decode(std::string_view text) {
    using namespace json_web_key_detail;
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto keys = document.find("keys");
    if (keys == document.end() || !keys->is_array())
        return std::nullopt;
    JSONWebKeySet set;
    try {
        for (const nlohmann::json& entry : *keys) {
            if (!entry.is_object())
                return std::nullopt;
            set.keys.push_back(JSONWebKey{requiredText(entry, "kid"), requiredText(entry, "kty"),
                                          optionalText(entry, "alg"), optionalText(entry, "n"),
                                          optionalText(entry, "e")});
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return set;
}

std::string JSONWebKeySet::json() const {
    nlohmann::json keysArray = nlohmann::json::array();
    for (const JSONWebKey& key : keys)
        keysArray.push_back(json_web_key_detail::keyObject(key));
    return nlohmann::json{{"keys", keysArray}}.dump();
}

}  // namespace TembraCore
