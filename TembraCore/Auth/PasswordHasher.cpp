#include "TembraCore/Auth/PasswordHasher.h"

#include <openssl/evp.h>

#include <charconv>
#include <climits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "TembraCore/Auth/AuthCrypto.h"
#include "TembraCore/Encoding/Base64.h"

namespace TembraCore {

namespace password_hasher_detail {

// PKCS5_PBKDF2_HMAC takes an int count.
constexpr std::uint64_t maximumIterations = INT_MAX;

// The derived key's bytes, or nothing when OpenSSL cannot derive with this count.
std::optional<std::string> derive(std::string_view password, std::string_view salt,
                                  std::uint64_t iterations) {
    if (iterations == 0 || iterations > maximumIterations)
        return std::nullopt;
    std::string key(PasswordHasher::keyLength, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()),
                                     static_cast<int>(salt.size()), static_cast<int>(iterations),
                                     EVP_sha256(), static_cast<int>(key.size()),
                                     reinterpret_cast<unsigned char*>(key.data()));
    if (ok != 1)
        return std::nullopt;
    return key;
}

// Digits only: no sign, no blanks, nothing after the number.
std::optional<std::uint64_t> parseCount(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

std::vector<std::string_view> splitAtColons(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

}  // namespace password_hasher_detail

std::string PasswordHasher::hash(std::string_view password, std::uint64_t iterations) {
    using namespace password_hasher_detail;
    if (iterations == 0 || iterations > maximumIterations)
        throw std::invalid_argument("password hash iteration count out of range");
    const std::string salt = secureRandomBytes(saltLength);
    const auto key = derive(password, salt, iterations);
    if (!key)
        throw std::runtime_error("password derivation failed");
    return std::string(scheme) + ":" + std::to_string(iterations) + ":" + Base64::encode(salt) +
           ":" + Base64::encode(*key);
}

bool PasswordHasher::verify(std::string_view password, std::string_view stored) {
    using namespace password_hasher_detail;
    const auto pieces = splitAtColons(stored);
    if (pieces.size() != 4 || pieces[0] != scheme)
        return false;
    const auto iterations = parseCount(pieces[1]);
    if (!iterations || *iterations > maximumIterations)
        return false;
    const auto salt = Base64::decode(pieces[2]);
    const auto expected = Base64::decode(pieces[3]);
    if (!salt || !expected || expected->size() != keyLength)
        return false;
    const auto derived = derive(password, *salt, *iterations);
    return derived && constantTimeEquals(*derived, *expected);
}

}  // namespace TembraCore
