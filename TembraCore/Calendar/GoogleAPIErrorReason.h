#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// The machine-readable reasons of a Google API error body, sorted into the kinds callers act on,
// with a short token safe to log.
struct GoogleAPIErrorReason {
    enum class Kind { scope, rateLimit, usageLimit, refused };

    // The first reason of the body, ASCII letters and "_" only, at most 48 of them; "none" when
    // there is none.
    std::string token = "none";
    Kind kind = Kind::refused;

    bool operator==(const GoogleAPIErrorReason&) const = default;

    // Never fails: an empty, unreadable or unexpected body is a refusal with the token "none".
    static GoogleAPIErrorReason fromBody(std::string_view body);

    // "status=<status> reason=<token>", for the bracketed part of warning lines.
    static std::string detailText(int status, std::string_view body);

    // The "reason" texts of "error.details", then of "error.errors", then "error.status"; empty
    // texts dropped, duplicates kept.
    static std::vector<std::string> reasonTexts(std::string_view body);

    // The ASCII letters and underscores of the text, in order.
    static std::string sanitizedToken(std::string_view text);

    static constexpr std::size_t maxTokenLength = 48;
};

// "scope", "rateLimit", "usageLimit", "refused".
std::string_view rawValue(GoogleAPIErrorReason::Kind kind);
// Exact match of a raw value.
std::optional<GoogleAPIErrorReason::Kind> googleAPIErrorReasonKindFromRawValue(
    std::string_view text);

}  // namespace TembraCore
