#pragma once

// Text helpers the note markup shares: UTF-8 and UTF-16 conversion, the notes' notion of blanks
// (space separators and tab), grapheme counts and the character classes the block grammar tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore::NoteText {

std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);

// A space separator (general category Zs) or U+0009.
bool isBlank(char32_t codePoint);
// Unicode White_Space: blanks, line feeds, carriage returns and the other line breaks.
bool isWhiteSpaceOrNewline(char32_t codePoint);
// A code point with a Unicode numeric type (any digit or numeral, not only ASCII).
bool isNumeral(char32_t codePoint);
// A code point that joins the character before it (grapheme break Extend, ZWJ or SpacingMark),
// so a marker followed by it is no marker.
bool extendsCharacter(char32_t codePoint);

// The code point that starts at `offset` of `text`; nothing past the end.
std::optional<char32_t> codePointAt(std::string_view text, std::size_t offset);
// Whether `text` begins with the characters `prefix` (ASCII): the bytes match and no code point
// follows that would join the prefix's last character.
bool beginsWithCharacters(std::string_view text, std::string_view prefix);

// Without blanks at either end; line breaks stay.
std::string_view trimBlanks(std::string_view text);

// Number of extended grapheme clusters.
std::int64_t characterCount(std::string_view text);
// The first `count` extended grapheme clusters.
std::string firstCharacters(std::string_view text, std::int64_t count);

}  // namespace TembraCore::NoteText
