#include "TembraCore/Database/SearchQuery.h"

#include <openssl/sha.h>

#include <cstdint>
#include <vector>

namespace TembraCore {

namespace {

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// FTS5 reads its query as a C string, so a NUL inside a quoted word ends the query there and
// leaves the string unterminated: a syntax error. A NUL cannot be part of a word, so it separates.
bool separatesWords(char32_t c) {
    return c == 0 || isWhiteSpace(c);
}

struct Decoded {
    char32_t value;
    std::size_t length;
};

struct SequenceShape {
    std::size_t length;
    char32_t leadBits;
    char32_t minimum;
};

std::optional<SequenceShape> shapeOf(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) {
        return SequenceShape{2, char32_t(lead & 0x1F), 0x80};
    }
    if ((lead & 0xF0) == 0xE0) {
        return SequenceShape{3, char32_t(lead & 0x0F), 0x800};
    }
    if ((lead & 0xF8) == 0xF0) {
        return SequenceShape{4, char32_t(lead & 0x07), 0x10000};
    }
    return std::nullopt;
}

// The code point starting at `at`. A byte that does not start a valid UTF-8 sequence is taken
// alone as U+FFFD; that is no white space, so the byte stays in its word unchanged.
Decoded decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    constexpr Decoded invalid{0xFFFD, 1};
    auto shape = shapeOf(lead);
    if (!shape || at + shape->length > text.size()) {
        return invalid;
    }
    char32_t value = shape->leadBits;
    for (std::size_t i = 1; i < shape->length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return invalid;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < shape->minimum || value > 0x10FFFF) {
        return invalid;
    }
    return {value, shape->length};
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto decoded = decode(text, at);
        if (separatesWords(decoded.value)) {
            if (at > start) {
                found.push_back(text.substr(start, at - start));
            }
            start = at + decoded.length;
        }
        at += decoded.length;
    }
    if (at > start) {
        found.push_back(text.substr(start, at - start));
    }
    return found;
}

void appendQuotedPrefix(std::string& expression, std::string_view word) {
    expression += '"';
    for (char c : word) {
        expression += c;
        if (c == '"') {
            expression += '"';
        }
    }
    expression += "\"*";
}

}  // namespace

namespace FTSQuerySanitizer {

std::optional<std::string> sanitize(std::string_view raw) {
    const auto found = words(raw);
    if (found.empty()) {
        return std::nullopt;
    }
    std::string expression;
    for (auto word : found) {
        if (!expression.empty()) {
            expression += ' ';
        }
        appendQuotedPrefix(expression, word);
    }
    return expression;
}

}  // namespace FTSQuerySanitizer

std::string shortSHA256Hex(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(16);
    for (int i = 0; i < 8; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace TembraCore
