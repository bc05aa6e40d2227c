#include "TembraCore/Notes/NoteText.h"

#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace TembraCore::NoteText {

namespace note_text_detail {

bool isASCII(std::string_view text) {
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

// One character iterator per thread: creating one costs far more than segmenting a line.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

}  // namespace note_text_detail

using namespace note_text_detail;

std::string firstCharacters(std::string_view text, std::int64_t count) {
    if (count <= 0)
        return {};
    if (isASCII(text) && text.find("\r\n") == std::string_view::npos)
        return std::string(text.substr(0, static_cast<std::size_t>(count)));
    const std::u16string units = utf16(text);
    icu::UnicodeString alias(false, units.data(), static_cast<int32_t>(units.size()));
    icu::BreakIterator* iterator = characterIterator();
    std::int32_t unitEnd = static_cast<std::int32_t>(units.size());
    if (iterator != nullptr) {
        iterator->setText(alias);
        std::int64_t taken = 0;
        std::int32_t boundary = iterator->first();
        while (taken < count) {
            const std::int32_t next = iterator->next();
            if (next == icu::BreakIterator::DONE)
                break;
            boundary = next;
            ++taken;
        }
        unitEnd = boundary;
    }
    return utf8(std::u16string_view(units.data(), static_cast<std::size_t>(unitEnd)));
}

// Conversions by hand: the scanner converts every text run it cuts, and ICU's string objects cost
// more than the copy itself on short runs. Ill-formed input becomes U+FFFD.
std::u16string utf16(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        if (bytes[index] < 0x80) {
            units.push_back(static_cast<char16_t>(bytes[index++]));
            continue;
        }
        UChar32 codePoint = 0;
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0)
            codePoint = 0xFFFD;
        if (codePoint > 0xFFFF) {
            units.push_back(static_cast<char16_t>(U16_LEAD(codePoint)));
            units.push_back(static_cast<char16_t>(U16_TRAIL(codePoint)));
        } else {
            units.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return units;
}

std::string utf8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        if (text[static_cast<std::size_t>(index)] < 0x80) {
            result.push_back(static_cast<char>(text[static_cast<std::size_t>(index++)]));
            continue;
        }
        UChar32 codePoint = 0;
        U16_NEXT(text.data(), index, length, codePoint);
        if (U_IS_SURROGATE(codePoint))
            codePoint = 0xFFFD;
        std::uint8_t encoded[4];
        std::int32_t written = 0;
        UBool failed = false;
        U8_APPEND(encoded, written, 4, codePoint, failed);
        result.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    }
    return result;
}

bool isBlank(char32_t codePoint) {
    return codePoint == U'\t' || u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

bool isWhiteSpaceOrNewline(char32_t codePoint) {
    return u_isUWhiteSpace(static_cast<UChar32>(codePoint));
}

bool isNumeral(char32_t codePoint) {
    return u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool extendsCharacter(char32_t codePoint) {
    const auto property =
        u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return property == U_GCB_EXTEND || property == U_GCB_ZWJ || property == U_GCB_SPACING_MARK;
}

std::optional<char32_t> codePointAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t index = static_cast<std::int32_t>(offset);
    UChar32 codePoint = 0;
    U8_NEXT(bytes, index, static_cast<std::int32_t>(text.size()), codePoint);
    if (codePoint < 0)
        return U'\uFFFD';
    return static_cast<char32_t>(codePoint);
}

bool beginsWithCharacters(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    const auto next = codePointAt(text, prefix.size());
    return !next || !extendsCharacter(*next);
}

std::string_view trimBlanks(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 codePoint = 0;
        U8_NEXT(bytes, next, length, codePoint);
        if (codePoint < 0 || !isBlank(static_cast<char32_t>(codePoint)))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 codePoint = 0;
        U8_PREV(bytes, start, previous, codePoint);
        if (codePoint < 0 || !isBlank(static_cast<char32_t>(codePoint)))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::int64_t characterCount(std::string_view text) {
    if (isASCII(text)) {
        std::int64_t pairs = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
             at = text.find("\r\n", at + 2))
            ++pairs;
        return static_cast<std::int64_t>(text.size()) - pairs;
    }
    const std::u16string units = utf16(text);
    icu::UnicodeString alias(false, units.data(), static_cast<std::int32_t>(units.size()));
    icu::BreakIterator* iterator = characterIterator();
    if (iterator == nullptr)
        return alias.countChar32();
    iterator->setText(alias);
    std::int64_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

}  // namespace TembraCore::NoteText
