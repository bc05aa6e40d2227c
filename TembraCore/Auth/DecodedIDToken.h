#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// Seconds since 1970 in a double: claim times keep their fractions.
using IDTokenInstant = std::chrono::sys_time<std::chrono::duration<double>>;

// A compact identity token taken apart, nothing checked. Every failure to take it apart is the
// one TembraError auth `invalidIDToken(malformed)`; no JSON or Base64 error leaves this layer.
struct DecodedIDToken {
    struct Header {
        std::string alg;
        std::optional<std::string> kid;
        std::optional<std::string> typ;

        bool operator==(const Header&) const = default;
    };

    // The claims the system reads; every other claim is ignored.
    struct Claims {
        std::string iss;
        std::vector<std::string> aud;  // a single text becomes a one-element list
        std::string sub;
        IDTokenInstant exp;
        std::optional<IDTokenInstant> iat;
        std::optional<std::string> nonce;
        std::optional<std::string> atHash;  // "at_hash"
        std::optional<std::string> email;
        std::optional<bool> emailVerified;  // "email_verified": a Boolean, or the text "true"
        std::optional<std::string> name;
        // "azp", the authorised party: decides a token issued to several audiences.
        std::optional<std::string> azp;

        bool operator==(const Claims&) const = default;

        // The payload bytes in; throws on anything but a JSON object with text "iss" and "sub",
        // a numeric "exp" and an "aud" that is text or an array of texts.
        static Claims parse(std::string_view payload);
    };

    Header header;
    Claims claims;
    std::string signingInput;  // the first two segments and "." exactly as received
    std::string signature;     // bytes

    bool operator==(const DecodedIDToken&) const = default;

    static DecodedIDToken decode(std::string_view token);
};

}  // namespace TembraCore
