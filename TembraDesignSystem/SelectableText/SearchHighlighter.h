#pragma once

// The one matching rule every search field of the presentation layer shares: case- and
// diacritic-insensitive, independent of the user's locale. Ranges are half-open UTF-8 code unit
// offsets into the searched text, so they can be carried into a `SelectableDocument` directly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraDesignSystem/SelectableText/SelectableDocument.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct SearchMark {
    TokenColor fill;  // background of a marked run
    TokenColor ink;   // text colour of a marked run

    SearchMark(TokenColor fill, TokenColor ink) : fill(fill), ink(ink) {}
    explicit SearchMark(const Palette& palette)
        : fill(palette.searchMarkFill), ink(palette.searchMarkInk) {}
    friend bool operator==(const SearchMark&, const SearchMark&) = default;
};

namespace SearchHighlighter {

using Range = SelectableRange;

enum class MarkTreatment { fill, underlined };

// One marked run of a highlighted text; fields left empty are not set on the run.
struct MarkedRun {
    Range range;
    std::optional<TokenColor> background;
    std::optional<TokenColor> foreground;
    bool underlined = false;
    friend bool operator==(const MarkedRun&, const MarkedRun&) = default;
};

// The text with its marked runs, in the order they were set; overlapping runs set the same
// attributes again.
struct HighlightedText {
    std::string text;
    std::vector<MarkedRun> runs;
    friend bool operator==(const HighlightedText&, const HighlightedText&) = default;
};

// The query as a whole, spaces as written; in text order, never overlapping.
std::vector<Range> matchRanges(std::string_view query, std::string_view text);
// Every white-space-separated word on its own, sorted by start (stably); ranges may overlap.
// Where folding changes the number of characters of the text, diacritics count.
std::vector<Range> wordRanges(std::string_view query, std::string_view text);
// Case-insensitive only; sorted by start (stably).
std::vector<Range> termRanges(const std::vector<std::string>& terms, std::string_view text);

HighlightedText highlighted(std::string_view text, std::string_view query, bool wholePhrase,
                            const SearchMark& mark, MarkTreatment treatment);
// Ranges past the end of the text, reversed, or splitting a UTF-8 sequence are skipped.
HighlightedText highlighted(std::string_view text, const std::vector<Range>& ranges,
                            const SearchMark& mark, MarkTreatment treatment);

}  // namespace SearchHighlighter

}  // namespace TembraDesignSystem
