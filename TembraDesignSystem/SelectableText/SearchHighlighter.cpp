#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace TembraDesignSystem::SearchHighlighter {

namespace search_highlighter_detail {

icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            throw std::runtime_error("ICU character breaks unavailable");
        return made;
    }();
    return *iterator;
}

const icu::Normalizer2& normalizer(UNormalization2Mode mode) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* made = icu::Normalizer2::getInstance(nullptr, "nfc", mode, status);
    if (U_FAILURE(status) || !made)
        throw std::runtime_error("ICU normalizer unavailable");
    return *made;
}

// Full default case folding (locale independent); with `removeDiacritics` every nonspacing
// mark left after canonical decomposition goes too.
std::string asciiLower(std::string_view text);
bool isSimpleASCII(std::string_view text);

std::string fold(std::string_view text, bool removeDiacritics) {
    if (isSimpleASCII(text)) {
        return asciiLower(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString decomposed =
        normalizer(UNORM2_DECOMPOSE)
            .normalize(icu::UnicodeString::fromUTF8(
                           icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                       status);
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (removeDiacritics && u_charType(c) == U_NON_SPACING_MARK)
            continue;
        kept.append(c);
    }
    kept.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString composed = normalizer(UNORM2_COMPOSE).normalize(kept, status);
    std::string out;
    if (U_FAILURE(status))
        return kept.toUTF8String(out);
    return composed.toUTF8String(out);
}

// UTF-8 offsets of every character (grapheme cluster) boundary, 0 and the end included.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(unicode);
    std::vector<std::size_t> boundaries{0};
    std::size_t utf8Offset = 0;
    int32_t start = breaks.first();
    for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks.next()) {
        std::string piece;
        unicode.tempSubStringBetween(start, end).toUTF8String(piece);
        utf8Offset += piece.size();
        boundaries.push_back(utf8Offset);
    }
    return boundaries;
}

// A folded text with, for every character of the original, where it starts in each.
struct CharacterAlignedFold {
    std::string folded;
    std::vector<std::size_t> foldedBoundaries;
    std::vector<std::size_t> originalBoundaries;
};

// Plain ASCII without carriage returns: every byte is a character of its own (only CR LF joins
// two) and folds to its lower case, with nothing to decompose. Most transcript text is this, and
// skipping ICU for it keeps a search over thousands of lines within a keystroke.
bool isSimpleASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != '\r';
    });
}

std::string asciiLower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// Folds character by character, so a character that folds longer (or shorter) still lines up.
CharacterAlignedFold foldByCharacter(std::string_view text, bool removeDiacritics) {
    CharacterAlignedFold result;
    if (isSimpleASCII(text)) {
        result.folded = asciiLower(text);
        result.originalBoundaries.resize(text.size() + 1);
        for (std::size_t i = 0; i <= text.size(); ++i) {
            result.originalBoundaries[i] = i;
        }
        result.foldedBoundaries = result.originalBoundaries;
        return result;
    }
    result.originalBoundaries = characterBoundaries(text);
    result.foldedBoundaries.push_back(0);
    for (std::size_t i = 1; i < result.originalBoundaries.size(); ++i) {
        const std::size_t from = result.originalBoundaries[i - 1];
        result.folded +=
            fold(text.substr(from, result.originalBoundaries[i] - from), removeDiacritics);
        result.foldedBoundaries.push_back(result.folded.size());
    }
    return result;
}

std::optional<std::size_t> boundaryIndex(const std::vector<std::size_t>& boundaries,
                                         std::size_t offset) {
    const auto it = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
    if (it == boundaries.end() || *it != offset)
        return std::nullopt;
    return static_cast<std::size_t>(it - boundaries.begin());
}

// Occurrences of a non-empty needle in `haystack` that start and end on character boundaries
// (as a character-wise search finds them), as indices into `boundaries`; non-overlapping.
std::vector<std::pair<std::size_t, std::size_t>> alignedOccurrences(
    std::string_view haystack, const std::vector<std::size_t>& boundaries,
    std::string_view needle) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    if (needle.empty())
        return found;
    std::size_t from = 0;
    while (from <= haystack.size()) {
        const std::size_t at = haystack.find(needle, from);
        if (at == std::string_view::npos)
            break;
        const auto start = boundaryIndex(boundaries, at);
        const auto end = boundaryIndex(boundaries, at + needle.size());
        if (!start || !end) {
            from = at + 1;
            continue;
        }
        found.emplace_back(*start, *end);
        from = at + needle.size();
    }
    return found;
}

std::vector<std::string> whiteSpaceWords(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::vector<std::string> words;
    icu::UnicodeString word;
    const auto flush = [&] {
        if (word.isEmpty())
            return;
        std::string utf8;
        words.push_back(word.toUTF8String(utf8));
        word.remove();
    };
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        i += U16_LENGTH(c);
        if (u_isUWhiteSpace(c)) {
            flush();
        } else {
            word.append(c);
        }
    }
    flush();
    return words;
}

void sortByStart(std::vector<Range>& ranges) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const Range& a, const Range& b) { return a.lowerBound < b.lowerBound; });
}

std::string_view trimmed(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && u_isUWhiteSpace(unicode.char32At(start)))
        start += U16_LENGTH(unicode.char32At(start));
    while (end > start && u_isUWhiteSpace(unicode.char32At(end - 1)))
        end = unicode.moveIndex32(end, -1);
    std::string head;
    std::string kept;
    unicode.tempSubStringBetween(0, start).toUTF8String(head);
    unicode.tempSubStringBetween(start, end).toUTF8String(kept);
    return text.substr(head.size(), kept.size());
}

bool isCodePointBoundary(std::string_view text, std::size_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace search_highlighter_detail

using namespace search_highlighter_detail;

std::vector<Range> matchRanges(std::string_view query, std::string_view text) {
    std::vector<Range> ranges;
    if (query.empty())
        return ranges;
    const CharacterAlignedFold folded = foldByCharacter(text, true);
    for (const auto& [start, end] :
         alignedOccurrences(folded.folded, folded.foldedBoundaries, fold(query, true))) {
        ranges.push_back({folded.originalBoundaries[start], folded.originalBoundaries[end]});
    }
    return ranges;
}

std::vector<Range> termRanges(const std::vector<std::string>& terms, std::string_view text) {
    std::vector<Range> ranges;
    const CharacterAlignedFold folded = foldByCharacter(text, false);
    for (const auto& term : terms) {
        for (const auto& [start, end] :
             alignedOccurrences(folded.folded, folded.foldedBoundaries, fold(term, false))) {
            ranges.push_back({folded.originalBoundaries[start], folded.originalBoundaries[end]});
        }
    }
    sortByStart(ranges);
    return ranges;
}

std::vector<Range> wordRanges(std::string_view query, std::string_view text) {
    const std::vector<std::string> words = whiteSpaceWords(fold(query, true));
    if (words.empty())
        return {};

    const std::string foldedText = fold(text, true);
    const std::vector<std::size_t> originalBoundaries = characterBoundaries(text);
    const std::vector<std::size_t> foldedBoundaries = characterBoundaries(foldedText);
    // Positions carry over only character for character; otherwise diacritics have to count.
    if (foldedBoundaries.size() != originalBoundaries.size()) {
        return termRanges(whiteSpaceWords(query), text);
    }

    std::vector<Range> ranges;
    for (const auto& word : words) {
        for (const auto& [start, end] : alignedOccurrences(foldedText, foldedBoundaries, word)) {
            ranges.push_back({originalBoundaries[start], originalBoundaries[end]});
        }
    }
    sortByStart(ranges);
    return ranges;
}

HighlightedText highlighted(std::string_view text, std::string_view query, bool wholePhrase,
                            const SearchMark& mark, MarkTreatment treatment) {
    const std::string_view trimmedQuery = trimmed(query);
    if (trimmedQuery.empty())
        return HighlightedText{std::string(text), {}};
    const std::vector<Range> ranges =
        wholePhrase ? matchRanges(trimmedQuery, text) : wordRanges(trimmedQuery, text);
    return highlighted(text, ranges, mark, treatment);
}

HighlightedText highlighted(std::string_view text, const std::vector<Range>& ranges,
                            const SearchMark& mark, MarkTreatment treatment) {
    HighlightedText result{std::string(text), {}};
    for (const Range& range : ranges) {
        if (range.lowerBound > range.upperBound || range.upperBound > text.size())
            continue;
        if (!isCodePointBoundary(text, range.lowerBound) ||
            !isCodePointBoundary(text, range.upperBound))
            continue;
        if (treatment == MarkTreatment::fill) {
            result.runs.push_back({range, mark.fill, mark.ink, false});
        } else {
            result.runs.push_back({range, std::nullopt, mark.ink, true});
        }
    }
    return result;
}

}  // namespace TembraDesignSystem::SearchHighlighter
