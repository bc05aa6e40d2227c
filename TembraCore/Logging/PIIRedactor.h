#pragma once

#include <string>
#include <string_view>

namespace TembraCore {

// Removes personal data and secrets from log texts: UUIDs, e-mail addresses, key-shaped tokens,
// card numbers and phone-like digit runs become "<uuid>", "<email>", "<token>", "<card>" and
// "<phone>". Texts are UTF-8. Safe to call from any thread.
namespace PIIRedactor {

// Cheap pre-check: false only when no pattern can match, so the patterns stay off the common
// path. Answers true for an "@", any decimal digit, or 19 letters, "-" and "_" in a row.
bool mayContainPII(std::string_view text) noexcept;

// Every match of the five patterns replaced by its marker, in the fixed order UUID, e-mail,
// token, card, phone. A text without any match comes back byte for byte. Should the regular
// expression engine fail (memory), the result is "<redaction failed>", never the raw text.
std::string redact(std::string_view text);

// redact(text) when mayContainPII(text), otherwise the text as it is.
std::string redactIfNeeded(std::string_view text);

}  // namespace PIIRedactor
}  // namespace TembraCore
