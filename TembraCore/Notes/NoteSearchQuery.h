#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Models/NotesRecords.h"

namespace TembraCore {

// The scope of a notes search or count. An absent member does not restrict; a present set
// restricts to its members, so a present empty set lets no note pass. Members combine with AND.
struct NoteSearchFilters {
    std::optional<std::string> notebookId;
    std::optional<std::set<std::string>> notebookIds;
    std::optional<std::string> noteId;
    std::optional<std::set<std::string>> attachmentNoteIds;
    std::optional<std::set<std::string>> taggedNoteIds;
    std::optional<std::int64_t> fromMs;  // ms since 1970, inclusive bound on `edited_at_ms`
    std::optional<std::int64_t> toMs;    // ms since 1970, exclusive bound on `edited_at_ms`

    static const NoteSearchFilters none;

    bool operator==(const NoteSearchFilters&) const = default;
};

// One row of the full-text search: the note, its body excerpt with the match marks U+0002 and
// U+0003 ("" when the index gives none) and its bm25 rank (lower is better; 0 when none).
struct NoteSearchRow {
    Note note;
    std::string snippet;
    double rank = 0;
};

// The WHERE fragments of a filter set and their arguments, in matching order.
struct NoteSearchClauses {
    std::vector<std::string> fragments;
    std::vector<SQLite::Value> arguments;
};

}  // namespace TembraCore
