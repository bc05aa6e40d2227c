#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Notes/NoteSearchQuery.h"
#include "TembraCore/Transcription/TranscriptSearch.h"

namespace TembraCore {

class NoteRepository;

// One note found by the notes search. The ranges count UTF-8 bytes of `cleanSnippet`.
struct NoteSearchHit {
    Note note;
    std::string snippet;  // as the index returned it, marks and ellipses included
    std::vector<TextRange> snippetMatchRanges;
    std::string cleanSnippet;
    double rank = 0;  // bm25: lower is better

    const std::string& id() const { return note.id; }

    bool operator==(const NoteSearchHit&) const = default;
};

// Turns an index excerpt of raw Markdown into display text: fences, table lines, heading, image,
// link, list, quote and emphasis syntax go, white space runs become one blank. The rules are
// compiled once, on first use from any thread.
namespace NoteSearchSnippet {

std::string clean(std::string_view rawSnippet);
// The text without the marks U+0002 and U+0003 and the ranges they enclosed, in text order.
SplitSnippet matchRanges(std::string_view markedText);

}  // namespace NoteSearchSnippet

// The notes search: what the user typed, turned into a safe full-text expression, over the live
// notes in a filter scope.
class NotesSearch {
  public:
    static constexpr std::int64_t maxHits = 200;

    // The repository must outlive the search.
    explicit NotesSearch(NoteRepository& notes) : notes_(notes) {}

    // Best first. A query without words runs nothing; a failed search gives an empty list.
    std::vector<NoteSearchHit> search(std::string_view query, const NoteSearchFilters& filters);
    // At most one hit, in the given note.
    std::vector<NoteSearchHit> hits(std::string_view query, const std::string& noteId);
    // Live notes in the scope, with no text condition. Throws TembraDatabaseError.
    std::int64_t count(const NoteSearchFilters& filters);

  private:
    std::vector<NoteSearchHit> run(std::string_view query, const NoteSearchFilters& filters,
                                   std::int64_t limit);

    NoteRepository& notes_;
};

}  // namespace TembraCore
