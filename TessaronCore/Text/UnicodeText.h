#pragma once

// Unicode questions the engine asks of decoded text, answered with ICU so that callers need not
// link it: user-perceived characters, lone punctuation and the dominant writing system.

#include <optional>
#include <string>
#include <vector>

namespace TessaronCore {

// The user-perceived characters (extended grapheme clusters) of UTF-8 text, each as UTF-8.
std::vector<std::string> graphemeClusters(const std::string& text);

// Whether the text, without spaces and tabs at either end, is exactly one scalar of the Unicode
// punctuation categories (P*).
bool isLonePunctuation(const std::string& text);

// The ISO 15924 code of the script that holds most of the text's letters ("Latn", "Hani",
// "Thai", ...); Han text with any kana counts as "Jpan". Absent for text without letters.
std::optional<std::string> dominantScript(const std::string& text);

}  // namespace TessaronCore
