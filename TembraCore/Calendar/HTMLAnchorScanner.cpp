#include "TembraCore/Calendar/HTMLAnchorScanner.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace TembraCore {

namespace html_anchor_scanner_detail {

// Positions are kept in 32 bits: the tables below hold several entries per code point.
using Index = std::uint32_t;
constexpr Index none = std::numeric_limits<Index>::max();

char32_t lowerASCII(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
}

// `\s` of the expression.
bool isSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// `\w` of the expression: the set a word boundary tests against.
bool isWordChar(char32_t c) {
    if (c == 0x200C || c == 0x200D)
        return true;
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC))
        return true;
    switch (u_charType(cp)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

// Combining and format characters, which a word boundary looks through.
bool isBoundaryTransparent(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    return u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND) || u_charType(cp) == U_FORMAT_CHAR;
}

// `\b` before position `at`: no boundary in front of a combining character; otherwise a boundary
// where word-ness changes between the character at `at` and the last non-combining one before it.
bool isWordBoundary(std::u32string_view text, std::size_t at) {
    bool isWord = false;
    if (at < text.size()) {
        if (isBoundaryTransparent(text[at]))
            return false;
        isWord = isWordChar(text[at]);
    }
    bool previousIsWord = false;
    for (std::size_t i = at; i > 0; --i) {
        if (!isBoundaryTransparent(text[i - 1])) {
            previousIsWord = isWordChar(text[i - 1]);
            break;
        }
    }
    return isWord != previousIsWord;
}

bool startsWithLowered(std::u32string_view text, std::size_t at, std::u32string_view word) {
    if (at + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerASCII(text[at + i]) != word[i])
            return false;
    return true;
}

// The end of `</a\s*>` at `at`, or `none`.
Index closingTagEnd(std::u32string_view text, std::size_t at) {
    if (!startsWithLowered(text, at, U"</a"))
        return none;
    std::size_t i = at + 3;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return (i < text.size() && text[i] == U'>') ? static_cast<Index>(i + 1) : none;
}

// Each table has one entry per position plus one for the end of the text, which is `none`.
struct Tables {
    std::vector<Index> nextGreater;    // first ">" at or after the position
    std::vector<Index> nextSameQuote;  // at a quote: the first equal quote after it
    std::vector<Index> valueRunEnd;    // end of the run of `[^\s>]` starting at the position
    std::vector<Index> nextClosing;    // first `</a\s*>` starting at or after the position
    std::vector<Index> nextAnchor;     // first "href" from which an anchor completes

    explicit Tables(std::u32string_view text) {
        const std::size_t n = text.size();
        nextGreater.assign(n + 1, none);
        nextSameQuote.assign(n + 1, none);
        valueRunEnd.assign(n + 1, static_cast<Index>(n));
        nextClosing.assign(n + 1, none);
        Index lastDouble = none;
        Index lastSingle = none;
        for (std::size_t i = n; i-- > 0;) {
            const char32_t c = text[i];
            const auto at = static_cast<Index>(i);
            nextGreater[i] = c == U'>' ? at : nextGreater[i + 1];
            if (c == U'"') {
                nextSameQuote[i] = lastDouble;
                lastDouble = at;
            } else if (c == U'\'') {
                nextSameQuote[i] = lastSingle;
                lastSingle = at;
            }
            valueRunEnd[i] = (c == U'>' || isSpace(c)) ? at : valueRunEnd[i + 1];
            nextClosing[i] = closingTagEnd(text, i) != none ? at : nextClosing[i + 1];
        }
    }
};

// The anchor whose address attribute starts at `at`, if the rest of the expression matches from
// there; `start` is left for the caller. Which match wins depends only on what follows `at`.
std::optional<HTMLAnchorMatch> anchorFromHref(std::u32string_view text, const Tables& tables,
                                              std::size_t at) {
    const std::size_t n = text.size();
    if (!startsWithLowered(text, at, U"href") || !isWordBoundary(text, at))
        return std::nullopt;
    std::size_t i = at + 4;
    while (i < n && isSpace(text[i]))
        ++i;
    if (i >= n || text[i] != U'=')
        return std::nullopt;
    ++i;
    while (i < n && isSpace(text[i]))
        ++i;
    const std::size_t value = i;
    if (value >= n)
        return std::nullopt;
    const auto completeAfter = [&](Index greater,
                                   std::size_t valueEnd) -> std::optional<HTMLAnchorMatch> {
        if (greater == none)
            return std::nullopt;
        const Index closing = tables.nextClosing[greater + 1];
        if (closing == none)
            return std::nullopt;
        return HTMLAnchorMatch{0,      closingTagEnd(text, closing), value, valueEnd, greater + 1u,
                               closing};
    };
    // The quoted forms come first; when one cannot complete, the bare form is tried from the same
    // quote, as the expression's alternation backtracks.
    if (text[value] == U'"' || text[value] == U'\'') {
        const Index closingQuote = tables.nextSameQuote[value];
        if (closingQuote != none)
            if (auto match = completeAfter(tables.nextGreater[closingQuote + 1], closingQuote + 1))
                return match;
    }
    if (text[value] == U'>' || isSpace(text[value]))
        return std::nullopt;
    return completeAfter(tables.nextGreater[value], tables.valueRunEnd[value]);
}

std::vector<HTMLAnchorMatch> findAnchors(std::u32string_view text) {
    if (text.size() >= none)
        return {};
    const std::size_t n = text.size();
    Tables tables(text);
    tables.nextAnchor.assign(n + 1, none);
    for (std::size_t i = n; i-- > 0;)
        tables.nextAnchor[i] =
            (text[i] == U'h' || text[i] == U'H') && anchorFromHref(text, tables, i).has_value()
                ? static_cast<Index>(i)
                : tables.nextAnchor[i + 1];

    std::vector<HTMLAnchorMatch> matches;
    std::size_t p = 0;
    while (p + 2 < n) {
        if (text[p] == U'<' && lowerASCII(text[p + 1]) == U'a' && isWordBoundary(text, p + 2)) {
            // The lazy attribute run reaches the first completing "href" unless a ">" ends the
            // opening tag before it.
            const Index href = tables.nextAnchor[p + 2];
            if (href != none && tables.nextGreater[p + 2] > href) {
                HTMLAnchorMatch match = *anchorFromHref(text, tables, href);
                match.start = p;
                p = match.end;
                matches.push_back(match);
                continue;
            }
        }
        ++p;
    }
    return matches;
}

}  // namespace html_anchor_scanner_detail

std::vector<HTMLAnchorMatch> findHTMLAnchors(std::u32string_view text) {
    return html_anchor_scanner_detail::findAnchors(text);
}

}  // namespace TembraCore
