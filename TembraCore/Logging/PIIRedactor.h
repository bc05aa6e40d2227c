#pragma once

#include <string>
#include <string_view>

namespace TembraCore {

// Removes personal data and secrets from log texts. Texts are UTF-8. Safe to call from any thread.
//
// What goes, and what takes its place:
// - the user's name in a home-folder path ("/home/alice/x" becomes "~/x");
// - the user information of a URL ("https://user:pass@host" becomes "https://<credentials>@host");
// - UUIDs ("<uuid>");
// - e-mail addresses, also URL-encoded ("alice%40example.com") ("<email>");
// - secret values: of query parameters such as access_token, token, key, code, secret, password
//   and signature, of the unmistakable names (password, client_secret, ...) written "name=value",
//   as a JSON member, or "name: value" when the value has a digit or 12 characters, and after
//   "Bearer" or an Authorization scheme ("<secret>", "<token>");
// - IBANs, compact or grouped in fours ("<iban>");
// - key-shaped tokens: known prefixes, JSON web tokens, runs of 32 or more letters, digits, "_"
//   and "-", and shorter or split ones ("." "/" "+" "=") whose mix of upper case, lower case and
//   digits looks random ("<token>");
// - card numbers, 13 to 19 digits grouped by blanks (any horizontal space, tabs included) or
//   hyphens, or consistently by dots or slashes ("<card>");
// - phone-like digit runs of eight characters or more, grouped the same ways ("<phone>").
// Ordinary numbers stay: a decimal number, a date, a time, a count, a version, a fraction.
namespace PIIRedactor {

// Cheap pre-check: false only when no pattern can match, so the patterns stay off the common
// path. Answers true for an "@", an "=", any decimal digit, 19 letters, "-" and "_" in a row, a
// home-folder path, or the words of an authorization header.
bool mayContainPII(std::string_view text) noexcept;

// Every match of the patterns replaced by its marker. A text without any match comes back byte
// for byte. Long texts are cleaned in bounded pieces, cut at blanks where possible; should the
// regular expression engine fail on a piece (memory), that piece becomes "<redaction failed>",
// never its raw text.
std::string redact(std::string_view text);

// redact(text) when mayContainPII(text), otherwise the text as it is.
std::string redactIfNeeded(std::string_view text);

}  // namespace PIIRedactor
}  // namespace TembraCore
