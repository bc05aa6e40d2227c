#include "TembraDesignSystem/SelectableText/SelectableTextPositions.h"

namespace TembraDesignSystem {

namespace selectable_text_positions_detail {

constexpr char32_t replacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point starting at `at` and the number of bytes it takes; a malformed sequence gives
// U+FFFD over its first byte, and the walk goes on at the next byte.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {replacement, 1};
    }
    if (at + length > text.size()) {
        return {replacement, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte)) {
            return {replacement, 1};
        }
        value = (value << 6) | (byte & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (value < minimum || value > 0x10FFFF || surrogate) {
        return {replacement, 1};
    }
    return {value, length};
}

}  // namespace selectable_text_positions_detail

SelectableTextPositions::SelectableTextPositions(std::string_view utf8) {
    using namespace selectable_text_positions_detail;
    utf16ByUTF8_.assign(utf8.size() + 1, -1);
    text_.reserve(static_cast<qsizetype>(utf8.size()));
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto [codePoint, length] = decode(utf8, at);
        utf16ByUTF8_[at] = static_cast<std::int32_t>(text_.size());
        if (codePoint >= 0x10000) {
            const char32_t shifted = codePoint - 0x10000;
            text_.append(QChar(static_cast<char16_t>(0xD800 + (shifted >> 10))));
            text_.append(QChar(static_cast<char16_t>(0xDC00 + (shifted & 0x3FF))));
        } else {
            text_.append(QChar(static_cast<char16_t>(codePoint)));
        }
        at += length;
    }
    utf16ByUTF8_[utf8.size()] = static_cast<std::int32_t>(text_.size());
}

std::optional<int> SelectableTextPositions::utf16Offset(std::size_t utf8Offset) const {
    if (utf8Offset >= utf16ByUTF8_.size() || utf16ByUTF8_[utf8Offset] < 0) {
        return std::nullopt;
    }
    return utf16ByUTF8_[utf8Offset];
}

std::optional<SelectableUTF16Range> SelectableTextPositions::utf16Range(
    const SelectableRange& range) const {
    if (range.upperBound < range.lowerBound) {
        return std::nullopt;
    }
    const auto lower = utf16Offset(range.lowerBound);
    const auto upper = utf16Offset(range.upperBound);
    if (!lower || !upper) {
        return std::nullopt;
    }
    return SelectableUTF16Range{*lower, *upper - *lower};
}

}  // namespace TembraDesignSystem
