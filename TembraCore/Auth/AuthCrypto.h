#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace TembraCore {

// The 32-byte SHA-256 digest of the bytes.
std::string sha256Digest(std::string_view bytes);
// `count` bytes from the system's cryptographically secure source; throws std::runtime_error when
// the source fails (never falls back to a weaker one).
std::string secureRandomBytes(std::size_t count);
// Compares the bytes of two texts, visiting every byte whatever the first difference; texts of
// different lengths are unequal at once.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace TembraCore
