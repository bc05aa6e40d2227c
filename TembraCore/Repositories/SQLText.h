#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace TembraCore {

// "?" `count` times, joined with `separator`.
std::string placeholders(std::size_t count, std::string_view separator = ",");

// A LIKE pattern ("%text%") that matches the text literally: the backslash, "%" and "_" are
// escaped with a backslash, for use with ESCAPE '\'.
std::string containsPattern(std::string_view text);

// The text without Unicode white space and line breaks at either end.
std::string trimmedWhiteSpace(std::string_view text);

}  // namespace TembraCore
