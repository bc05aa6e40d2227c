#pragma once

// Finds HTML anchors the way the description sanitiser's anchor expression,
//   (?i)<a\b[^>]*?\bhref\s*=\s*("[^"]*"|'[^']*'|[^\s>]+)[^>]*>([\s\S]*?)</a\s*>
// matches them (leftmost, non-overlapping, with the expression's backtracking order), but in time
// linear in the text. A backtracking engine spends time proportional to the rest of the text on
// every anchor that is never closed, so a long description full of unclosed anchors would stall the
// event screen. Positions are indices into the code points of the text.

#include <cstddef>
#include <string_view>
#include <vector>

namespace TembraCore {

struct HTMLAnchorMatch {
    std::size_t start = 0;      // the "<" of "<a"
    std::size_t end = 0;        // just past the ">" of the closing tag
    std::size_t hrefStart = 0;  // the address as written, quotes included
    std::size_t hrefEnd = 0;
    std::size_t innerStart = 0;  // the anchor's inner markup
    std::size_t innerEnd = 0;

    bool operator==(const HTMLAnchorMatch&) const = default;
};

std::vector<HTMLAnchorMatch> findHTMLAnchors(std::u32string_view text);

}  // namespace TembraCore
