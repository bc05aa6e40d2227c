#include "TembraCore/Notes/NoteSearch.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Notes/NoteRepository.h"

namespace TembraCore {

namespace note_search_detail {

struct SnippetCleaningRule {
    const char* pattern;
    bool lineMode;  // "^" and "$" at every line
    const char* replacement;
};

// Order matters: fences go before the line rules can cut into them, images before links, and
// the white space collapse runs last, over what the others left.
constexpr std::array<SnippetCleaningRule, 9> noteSnippetCleaningRules{{
    {R"(```[\s\S]*?```)", false, " "},
    {R"(^\s*\|.*$)", true, ""},
    {R"(^#{1,3}\s+)", true, ""},
    {R"(!\[([^\]]*)\]\([^)]*\))", false, ""},
    {R"(\[([^\]]+)\]\([^)]*\))", false, "$1"},
    {R"(^\s*(?:[-*]|\d+\.)\s+(?:\[[ xX]\]\s+)?)", true, ""},
    {R"(^>\s?)", true, ""},
    {R"([*_~=`]{1,2})", false, ""},
    {R"(\s+)", false, " "},
}};

struct CompiledSnippetRule {
    std::unique_ptr<icu::RegexPattern> pattern;
    icu::UnicodeString replacement;
};

// Compiled once; a RegexPattern is immutable and each use makes its own matcher.
const std::vector<CompiledSnippetRule>& compiledSnippetRules() {
    static const std::vector<CompiledSnippetRule> rules = [] {
        std::vector<CompiledSnippetRule> compiled;
        for (const auto& rule : noteSnippetCleaningRules) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(rule.pattern), rule.lineMode ? UREGEX_MULTILINE : 0,
                parseError, status));
            // The patterns are fixed: one that does not compile is a defect of this file.
            if (U_FAILURE(status) || !pattern)
                std::abort();
            compiled.push_back(
                {std::move(pattern), icu::UnicodeString::fromUTF8(rule.replacement)});
        }
        return compiled;
    }();
    return rules;
}

bool isSnippetTrimCharacter(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace note_search_detail

using namespace note_search_detail;

namespace NoteSearchSnippet {

std::string clean(std::string_view rawSnippet) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(rawSnippet.data(), static_cast<int32_t>(rawSnippet.size())));
    for (const auto& rule : compiledSnippetRules()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(text, status));
        if (U_FAILURE(status))
            continue;
        icu::UnicodeString replaced = matcher->replaceAll(rule.replacement, status);
        if (U_SUCCESS(status))
            text = replaced;
    }
    std::string cleaned;
    text.toUTF8String(cleaned);
    std::size_t begin = 0;
    std::size_t end = cleaned.size();
    while (begin < end && isSnippetTrimCharacter(cleaned[begin]))
        ++begin;
    while (end > begin && isSnippetTrimCharacter(cleaned[end - 1]))
        --end;
    return cleaned.substr(begin, end - begin);
}

SplitSnippet matchRanges(std::string_view markedText) {
    return splitSearchSnippet(markedText);
}

}  // namespace NoteSearchSnippet

std::vector<NoteSearchHit> NotesSearch::search(std::string_view query,
                                               const NoteSearchFilters& filters) {
    return run(query, filters, maxHits);
}

std::vector<NoteSearchHit> NotesSearch::hits(std::string_view query, const std::string& noteId) {
    NoteSearchFilters filters;
    filters.noteId = noteId;
    return run(query, filters, 1);
}

std::int64_t NotesSearch::count(const NoteSearchFilters& filters) {
    return notes_.countNotes(filters);
}

std::vector<NoteSearchHit> NotesSearch::run(std::string_view query,
                                            const NoteSearchFilters& filters, std::int64_t limit) {
    const auto match = FTSQuerySanitizer::sanitize(query);
    if (!match)
        return {};
    std::vector<NoteSearchRow> rows;
    try {
        rows = notes_.searchNotes(*match, filters, limit);
    } catch (...) {
        // The search field shows "no results" rather than an error.
        return {};
    }
    std::vector<NoteSearchHit> hits;
    hits.reserve(rows.size());
    for (auto& row : rows) {
        auto split = NoteSearchSnippet::matchRanges(NoteSearchSnippet::clean(row.snippet));
        NoteSearchHit hit;
        hit.note = std::move(row.note);
        hit.snippet = std::move(row.snippet);
        hit.snippetMatchRanges = std::move(split.ranges);
        hit.cleanSnippet = std::move(split.text);
        hit.rank = row.rank;
        hits.push_back(std::move(hit));
    }
    return hits;
}

}  // namespace TembraCore
