#include "TembraCore/Repositories/SQLText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace TembraCore {

std::string placeholders(std::size_t count, std::string_view separator) {
    std::string list;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0)
            list += separator;
        list += "?";
    }
    return list;
}

std::string containsPattern(std::string_view text) {
    std::string pattern = "%";
    for (const char character : text) {
        if (character == '\\' || character == '%' || character == '_')
            pattern += '\\';
        pattern += character;
    }
    return pattern + "%";
}

std::string trimmedWhiteSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 character = 0;
        U8_NEXT(bytes, next, length, character);
        if (character < 0 || !u_isUWhiteSpace(character))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 character = 0;
        U8_PREV(bytes, start, previous, character);
        if (character < 0 || !u_isUWhiteSpace(character))
            break;
        end = previous;
    }
    return std::string(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}  // namespace TembraCore
