#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TembraCore {

// What one scrub replaced.
struct RedactionReport {
    std::int64_t emails = 0;
    std::int64_t uuids = 0;
    std::int64_t cards = 0;
    std::int64_t phones = 0;

    // Throws std::overflow_error when the sum does not fit.
    std::int64_t total() const;
    // "redactions emails=<n> uuids=<n> cards=<n> phones=<n>"
    std::string logDescription() const;

    bool operator==(const RedactionReport&) const = default;
};

struct ScrubbedText {
    std::string text;
    RedactionReport report;

    bool operator==(const ScrubbedText&) const = default;
};

// Replaces e-mail addresses, UUIDs, grouped card numbers and phone numbers with fixed markers
// before text goes into a prompt. The passes run in this order on the text as the earlier ones
// left it, so an address is gone before the phone pass sees its digits and a card number is
// counted once, as a card.
namespace PIIScrubber {

inline constexpr std::string_view emailMarker = "[REDACTED_EMAIL]";
inline constexpr std::string_view uuidMarker = "[REDACTED_UUID]";
inline constexpr std::string_view cardMarker = "[REDACTED_CARD]";
inline constexpr std::string_view phoneMarker = "[REDACTED_PHONE]";

// ICU syntax; matched case-insensitively with Unicode word boundaries.
inline constexpr std::u16string_view emailPattern = u"[\\w.%+\\-]+@[\\w.\\-]+\\.[\\p{L}]{2,}";
inline constexpr std::u16string_view uuidPattern =
    u"\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\b";
inline constexpr std::u16string_view cardPattern = u"\\b\\d{4}[ -]\\d{4}[ -]\\d{4}[ -]\\d{4}\\b";
inline constexpr std::u16string_view phonePattern =
    u"(?<![\\w.])(\\+\\d{1,3}[ .\\-]?(\\(\\d{1,4}\\)[ .\\-]?)?\\d{1,4}([ .\\-]\\d{2,4}){1,4}"
    u"|\\(\\d{2,4}\\)[ .\\-]?\\d{2,4}([ .\\-]\\d{2,4}){1,3}|\\d{2,4}([ .\\-]\\d{2,4}){2,4})"
    u"(?![\\w.])";

// Never fails. Logs the report's description at debug level ("summary") when it replaced anything.
// A text with nothing to replace comes back byte for byte.
ScrubbedText scrub(std::string_view text);

}  // namespace PIIScrubber

}  // namespace TembraCore
