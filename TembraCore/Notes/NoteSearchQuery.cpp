#include <algorithm>

#include <nlohmann/json.hpp>

#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

const NoteSearchFilters NoteSearchFilters::none{};

namespace note_search_query_detail {

// A set larger than this goes to SQLite as one JSON array rather than one parameter per member,
// so no filter can run past SQLite's bound-parameter limit.
constexpr std::size_t maxInlineNoteSearchMembers = 500;

void appendNoteSearchSet(NoteSearchClauses& clauses, std::string_view column,
                         const std::set<std::string>& members) {
    // A std::set iterates in ascending order: the same filters give the same SQL and arguments.
    if (members.size() <= maxInlineNoteSearchMembers) {
        clauses.fragments.push_back(
            NoteRepository::inListClause(column, static_cast<std::int64_t>(members.size())));
        for (const auto& member : members)
            clauses.arguments.emplace_back(member);
        return;
    }
    clauses.fragments.push_back("AND " + std::string(column) +
                                " IN (SELECT value FROM json_each(?))");
    clauses.arguments.emplace_back(nlohmann::json(members).dump());
}

std::string joinedNoteSearchFragments(const std::vector<std::string>& fragments) {
    std::string joined;
    for (const auto& fragment : fragments)
        joined += "\n  " + fragment;
    return joined;
}

}  // namespace note_search_query_detail

using namespace note_search_query_detail;

std::string NoteRepository::inListClause(std::string_view column, std::int64_t count) {
    if (count < 1)
        return "AND " + std::string(column) + " IN (NULL)";
    return "AND " + std::string(column) + " IN (" +
           placeholders(static_cast<std::size_t>(count), ", ") + ")";
}

NoteSearchClauses NoteRepository::searchClauses(const NoteSearchFilters& filters) {
    NoteSearchClauses clauses;
    if (filters.notebookId) {
        clauses.fragments.emplace_back("AND n.notebook_id = ?");
        clauses.arguments.emplace_back(*filters.notebookId);
    }
    if (filters.notebookIds)
        appendNoteSearchSet(clauses, "n.notebook_id", *filters.notebookIds);
    if (filters.noteId) {
        clauses.fragments.emplace_back("AND n.id = ?");
        clauses.arguments.emplace_back(*filters.noteId);
    }
    if (filters.fromMs) {
        clauses.fragments.emplace_back("AND n.edited_at_ms >= ?");
        clauses.arguments.emplace_back(*filters.fromMs);
    }
    if (filters.toMs) {
        clauses.fragments.emplace_back("AND n.edited_at_ms < ?");
        clauses.arguments.emplace_back(*filters.toMs);
    }
    if (filters.attachmentNoteIds)
        appendNoteSearchSet(clauses, "n.id", *filters.attachmentNoteIds);
    if (filters.taggedNoteIds)
        appendNoteSearchSet(clauses, "n.id", *filters.taggedNoteIds);
    return clauses;
}

std::vector<NoteSearchRow> NoteRepository::searchNotes(const std::string& match,
                                                       const NoteSearchFilters& filters,
                                                       std::int64_t limit) {
    auto clauses = searchClauses(filters);
    const std::string sql =
        "SELECT n.*, snippet(notes_fts, 1, char(2), char(3), '…', 24) AS fts_snippet,\n"
        "  bm25(notes_fts) AS fts_rank\n"
        "FROM notes n JOIN notes_fts f ON f.rowid = n.rowid\n"
        "WHERE notes_fts MATCH ? AND n.deleted_at IS NULL" +
        joinedNoteSearchFragments(clauses.fragments) + "\nORDER BY fts_rank ASC LIMIT ?";
    std::vector<SQLite::Value> arguments;
    arguments.reserve(clauses.arguments.size() + 2);
    arguments.emplace_back(match);
    for (auto& argument : clauses.arguments)
        arguments.push_back(std::move(argument));
    arguments.emplace_back(std::max<std::int64_t>(limit, 0));
    return read([&](SQLite::Connection& db) {
        std::vector<NoteSearchRow> rows;
        for (const auto& row : db.fetchAll(sql, SQLite::Arguments(arguments))) {
            NoteSearchRow result;
            result.note = Note::fromRow(row);
            result.snippet = row.optionalText("fts_snippet").value_or("");
            result.rank = row.isNull("fts_rank") ? 0.0 : row.real("fts_rank");
            rows.push_back(std::move(result));
        }
        return rows;
    });
}

std::int64_t NoteRepository::countNotes(const NoteSearchFilters& filters) {
    auto clauses = searchClauses(filters);
    const std::string sql = "SELECT COUNT(*) FROM notes n WHERE n.deleted_at IS NULL" +
                            joinedNoteSearchFragments(clauses.fragments);
    return read([&](SQLite::Connection& db) {
        return db.fetchInteger(sql, SQLite::Arguments(std::move(clauses.arguments))).value_or(0);
    });
}

}  // namespace TembraCore
