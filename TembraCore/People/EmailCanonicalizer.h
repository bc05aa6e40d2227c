#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace TembraCore {

// The one written form of an address that identifies a person: the key of `persons`, the form the
// user's own account addresses are compared in, and the match key of attendees.
struct CanonicalEmail {
    struct Canonical {
        std::string address;
        bool operator==(const Canonical&) const = default;
    };
    // The input exactly as received: not trimmed, not lower-cased.
    struct Uncanonicalizable {
        std::string raw;
        bool operator==(const Uncanonicalizable&) const = default;
    };

    std::variant<Canonical, Uncanonicalizable> value;

    static CanonicalEmail canonical(std::string address) { return {Canonical{std::move(address)}}; }
    static CanonicalEmail uncanonicalizable(std::string raw) {
        return {Uncanonicalizable{std::move(raw)}};
    }

    // The canonical address, or nullptr when the input was not one.
    const std::string* address() const {
        const auto* canonical = std::get_if<Canonical>(&value);
        return canonical ? &canonical->address : nullptr;
    }

    bool operator==(const CanonicalEmail&) const = default;
};

// The forms the rules below produce; stored in `persons.canonicalization_version`.
inline constexpr int emailCanonicalizationVersion = 1;

// Reduces the many written forms of one address (case, surrounding white space, plus tags, and at
// the consumer Google mail domains dots and the older alias domain) to one text. Pure and total.
struct EmailCanonicalizer {
    // The consumer Google mail domains: the current one, which canonical forms use, and its alias.
    static constexpr std::string_view googleMailDomain = "gmail.com";
    static constexpr std::string_view googleMailAliasDomain = "googlemail.com";
    // Longer input is no address (the mail standards stop at 254 bytes); it is refused before
    // any Unicode work, so a pathological attendee list costs nothing.
    static constexpr std::size_t maxInputBytes = 1024;

    static CanonicalEmail canonicalize(std::string_view text);
};

// Whether typed text looks like a usable address. Never changes the text; not canonicalization.
struct EmailAddressShape {
    static bool isPlausible(std::string_view text);
};

}  // namespace TembraCore
