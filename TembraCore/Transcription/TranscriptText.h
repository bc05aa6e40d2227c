#pragma once

// The Unicode services the transcript policies share, over ICU: code points, grapheme clusters,
// character classes, lower-casing and canonical composition. Texts are UTF-8; ill-formed bytes
// decode to U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace TembraCore::TranscriptText {

std::u32string codePoints(std::string_view utf8);
std::string utf8(std::u32string_view codePoints);

// The text cut into user-perceived characters (extended grapheme clusters).
std::vector<std::u32string> graphemes(std::string_view utf8);

// Unicode White_Space.
bool isWhiteSpace(char32_t codePoint);
// General categories P* and S*.
bool isPunctuationOrSymbol(char32_t codePoint);
// Letters, marks and numbers of any script (general categories L*, M*, N*).
bool isAlphanumeric(char32_t codePoint);
bool isLetter(char32_t codePoint);

// Full lower-casing without language rules.
std::string lowercased(std::string_view utf8);
// Canonical composition (NFC).
std::string composed(std::string_view utf8);

bool containsAlphanumeric(std::u32string_view text);
std::u32string trimmedWhiteSpace(std::u32string_view text);
// Pieces between runs of White_Space, without empty ones.
std::vector<std::u32string> splitOnWhiteSpace(std::u32string_view text);
std::u32string joined(const std::vector<std::u32string>& pieces, std::u32string_view separator);

}  // namespace TembraCore::TranscriptText
