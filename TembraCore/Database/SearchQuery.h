#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

// Turns what a user typed into a search field into an FTS5 MATCH expression.
namespace FTSQuerySanitizer {

// Every word (split at Unicode white space) becomes a quoted prefix query, `"word"*`, joined by
// blanks (AND), so operators, parentheses and stray quotes lose their meaning and no input can be
// a syntax error. Case and accents are left to the tokenizer. Nothing when the input has no word.
std::optional<std::string> sanitize(std::string_view raw);

}  // namespace FTSQuerySanitizer

// The first 16 lower-case hexadecimal digits of the SHA-256 of the text's bytes: a short, stable,
// file-name-safe name for a key such as an account identifier.
std::string shortSHA256Hex(std::string_view text);

}  // namespace TembraCore
