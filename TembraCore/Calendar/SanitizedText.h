#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace TembraCore {

// A calendar description as plain text, with the parts of it that link to a web or mail address.
// `SanitizedText{"words"}` is plain text without links.
struct SanitizedText {
    // Half-open, in bytes of the UTF-8 `text` (a view that counts UTF-16 units converts).
    struct ByteRange {
        std::size_t lowerBound = 0;
        std::size_t upperBound = 0;

        bool operator==(const ByteRange&) const = default;
    };

    struct LinkSpan {
        ByteRange range;  // the link's visible text
        std::string url;  // absolute; scheme http, https or mailto

        bool operator==(const LinkSpan&) const = default;
    };

    std::string text;
    std::vector<LinkSpan> links = {};  // in the order of their text

    bool operator==(const SanitizedText&) const = default;
};

}  // namespace TembraCore
