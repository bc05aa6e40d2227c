#pragma once

// Makes and checks the stored text of a local password: PBKDF2 with HMAC-SHA-256, a random 32-byte
// salt per hash and the iteration count written into the text, so a verification always uses the
// count the hash was made with:
//   "pbkdf2-sha256:<count>:<salt, standard Base64>:<32-byte key, standard Base64>"

#include <cstdint>
#include <string>
#include <string_view>

namespace TembraCore {

struct PasswordHasher {
    static constexpr std::uint32_t defaultIterations = 600'000;
    static constexpr std::size_t saltLength = 32;  // bytes
    static constexpr std::size_t keyLength = 32;   // bytes
    static constexpr std::string_view scheme = "pbkdf2-sha256";

    // The password's UTF-8 bytes as given (no trimming, no normalisation). `iterations` from 1 on;
    // throws std::invalid_argument for 0 or above what the derivation takes, std::runtime_error
    // when the system's random source or the derivation fails.
    static std::string hash(std::string_view password, std::uint64_t iterations);
    // False for every malformed stored text, a count the derivation cannot take, and a mismatch.
    // The key comparison runs in constant time.
    static bool verify(std::string_view password, std::string_view stored);
};

}  // namespace TembraCore
