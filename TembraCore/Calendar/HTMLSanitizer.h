#pragma once

// Calendar descriptions arrive as HTML (Google's) or plain text. The sanitiser turns either into
// tidy plain text and keeps the anchors that point to web or mail addresses as link spans; any
// other scheme (a script, a file share) keeps only its text.

#include <cstddef>
#include <optional>
#include <string>

#include "TembraCore/Calendar/SanitizedText.h"

namespace TembraCore::HTMLSanitizer {

// Longer descriptions are cut (at a character boundary) before sanitising: what a description
// screen or a model can use is far shorter.
inline constexpr std::size_t maxInputBytes = 1024 * 1024;

// Never fails: an absent or empty description gives empty text.
SanitizedText sanitize(const std::optional<std::string>& description);
std::string sanitizedText(const std::optional<std::string>& description);

}  // namespace TembraCore::HTMLSanitizer
