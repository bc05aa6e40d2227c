#include "TembraCore/Calendar/DescriptionHash.h"

#include <openssl/sha.h>

#include "TembraCore/Calendar/HTMLSanitizer.h"

namespace TembraCore::DescriptionHash {

std::string hash(const std::optional<std::string>& description) {
    const std::string text = HTMLSanitizer::sanitizedText(description);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * SHA256_DIGEST_LENGTH);
    for (const unsigned char byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

}  // namespace TembraCore::DescriptionHash
