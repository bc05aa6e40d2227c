#include "TembraCore/Auth/PasswordHasher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <climits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace TembraCore {

namespace password_hasher_detail {

using Bytes = std::vector<unsigned char>;

// PKCS5_PBKDF2_HMAC takes an int count.
constexpr std::uint64_t maximumIterations = INT_MAX;

std::optional<Bytes> derive(std::string_view password, const Bytes& salt,
                            std::uint64_t iterations) {
    if (iterations == 0 || iterations > maximumIterations)
        return std::nullopt;
    Bytes key(PasswordHasher::keyLength);
    const int ok =
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(key.size()), key.data());
    if (ok != 1)
        return std::nullopt;
    return key;
}

std::string base64(const Bytes& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict standard Base64: whole groups of four, "=" only as the padding of the last group, no
// white space or other character outside the alphabet.
std::optional<Bytes> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        std::size_t padding = 0;
        if (last) {
            padding = text[group + 3] == '=' ? (text[group + 2] == '=' ? 2 : 1) : 0;
        }
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[group + i];
            if (i >= 4 - padding) {
                bits <<= 6;
                continue;
            }
            const int value = base64Value(c);
            if (value < 0)
                return std::nullopt;
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<unsigned char>(bits >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<unsigned char>(bits >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<unsigned char>(bits));
    }
    return bytes;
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

// Every byte pair is looked at, whatever lies where.
bool constantTimeEquals(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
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
    Bytes salt(saltLength);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("secure random source failed");
    const auto key = derive(password, salt, iterations);
    if (!key)
        throw std::runtime_error("password derivation failed");
    return std::string(scheme) + ":" + std::to_string(iterations) + ":" + base64(salt) + ":" +
           base64(*key);
}

bool PasswordHasher::verify(std::string_view password, std::string_view stored) {
    using namespace password_hasher_detail;
    const auto pieces = splitAtColons(stored);
    if (pieces.size() != 4 || pieces[0] != scheme)
        return false;
    const auto iterations = parseCount(pieces[1]);
    if (!iterations || *iterations > maximumIterations)
        return false;
    const auto salt = decodeBase64(pieces[2]);
    const auto expected = decodeBase64(pieces[3]);
    if (!salt || !expected || expected->size() != keyLength)
        return false;
    const auto derived = derive(password, *salt, *iterations);
    return derived && constantTimeEquals(*derived, *expected);
}

}  // namespace TembraCore
