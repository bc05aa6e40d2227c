#include "TembraCore/Encoding/Base64.h"

#include <array>
#include <cstdint>

namespace TembraCore::Base64 {

namespace base64_detail {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a standard Base64 character, or -1.
int sextet(char c) {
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

// Standard Base64: whole quanta of four, "=" only at the end of the last one.
std::optional<std::string> decodeStandard(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::array<int, 4> values{};
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at + i];
            if (c == '=') {
                if (!last || i < 2)
                    return std::nullopt;
                ++padding;
                values[i] = 0;
                continue;
            }
            if (padding > 0)
                return std::nullopt;
            values[i] = sextet(c);
            if (values[i] < 0)
                return std::nullopt;
        }
        const std::uint32_t group =
            (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
        if (padding < 2)
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1)
            bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

}  // namespace base64_detail

std::optional<std::string> decode(std::string_view text) {
    return base64_detail::decodeStandard(text);
}

std::string encode(std::string_view bytes) {
    using base64_detail::alphabet;
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t rest = bytes.size() - at;
        std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
        if (rest > 1)
            group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
        if (rest > 2)
            group |= static_cast<std::uint8_t>(bytes[at + 2]);
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(rest > 1 ? alphabet[(group >> 6) & 63] : '=');
        text.push_back(rest > 2 ? alphabet[group & 63] : '=');
    }
    return text;
}

}  // namespace TembraCore::Base64

namespace TembraCore::Base64URL {

std::optional<std::string> decode(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    const std::size_t remainder = standard.size() % 4;
    if (remainder > 0)
        standard.append(4 - remainder, '=');
    return Base64::decode(standard);
}

std::string encode(std::string_view bytes) {
    std::string text = Base64::encode(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

}  // namespace TembraCore::Base64URL
