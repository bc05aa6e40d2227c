#pragma once

// The colour slot and the letters of a person's plate. Both depend only on the text's bytes and
// characters, never on a per-process seed or the user's locale, so every device draws the same
// person with the same slot and letters.

#include <cstdint>
#include <optional>
#include <string>

namespace TembraCore {

struct DeterministicTint {
    DeterministicTint() = delete;

    // Multiply by 31 and add each UTF-8 byte, wrapping modulo 2^64; the bits read as signed.
    static std::int64_t stableHash(const std::string& text);
    // 0 to 5: the hash's magnitude modulo 6.
    static int tintIndex(const std::string& key);
    // The same for a hash already taken; defined for every value, the most negative included.
    static int tintIndex(std::int64_t hash);
    // The first character of the first two words, upper-cased; empty when there are no words.
    static std::string initials(const std::string& name);
    // One or two upper-cased letters or digits, or "?".
    static std::string monogram(const std::string& text);
    static std::string monogram(const std::optional<std::string>& name,
                                const std::optional<std::string>& email);
};

}  // namespace TembraCore
