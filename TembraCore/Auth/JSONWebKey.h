#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// One public key as an identity provider publishes it. `modulus` ("n") and `exponent` ("e") stay
// the unpadded URL-safe Base64 text they were published as.
struct JSONWebKey {
    std::string kid;
    std::string kty;
    std::optional<std::string> alg;
    std::optional<std::string> modulus;
    std::optional<std::string> exponent;

    bool operator==(const JSONWebKey&) const = default;

    // {"kid", "kty", and "alg", "n", "e" when present}.
    std::string json() const;
};

// A provider's published key set, in published order.
struct JSONWebKeySet {
    std::vector<JSONWebKey> keys;

    bool operator==(const JSONWebKeySet&) const = default;

    // The first key whose `kid` equals `kid` exactly.
    std::optional<JSONWebKey> key(std::string_view kid) const;

    // None when the text is no JSON object with a "keys" array of keys, when a key lacks "kid" or
    // "kty", or when a known member carries something other than text. Unknown members are
    // ignored.
    static std::optional<JSONWebKeySet> decode(std::string_view json);
    std::string json() const;
};

}  // namespace TembraCore
