#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

// The form under which action items are compared for duplicates: case folded and stripped of
// diacritics with no locale (case fold, canonical decomposition, non-spacing marks dropped), split
// at Unicode white space with empty pieces dropped, the pieces joined with one blank. Punctuation
// and digits stay. No key for a missing description or one that leaves nothing.
std::optional<std::string> descriptionKey(const std::optional<std::string>& description);

// The text without Unicode white space and line breaks at either end.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace TembraCore
