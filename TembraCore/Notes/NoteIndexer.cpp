#include "TembraCore/Notes/NoteIndexer.h"

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {

namespace note_indexer_detail {

std::optional<std::int64_t> noteRowId(const std::string& noteId, SQLite::Connection& db) {
    return db.fetchInteger("SELECT rowid FROM notes WHERE id = ?", {noteId});
}

void deleteEntry(std::int64_t rowId, const std::optional<std::string>& oldTitle,
                 const std::optional<std::string>& oldBody, SQLite::Connection& db) {
    const std::string table(NoteIndexer::tableName);
    db.execute("INSERT INTO " + table + "(" + table +
                   ", rowid, title, body_markdown) VALUES('delete', ?, ?, ?)",
               {rowId, oldTitle.value_or(""), oldBody.value_or("")});
}

}  // namespace note_indexer_detail

using namespace note_indexer_detail;

void NoteIndexer::updateFullText(const std::string& noteId, const FTSText& text,
                                 SQLite::Connection& db) const {
    const auto rowId = noteRowId(noteId, db);
    if (!rowId)
        return;
    if (text.oldTitle || text.oldBody)
        deleteEntry(*rowId, text.oldTitle, text.oldBody, db);
    db.execute(
        "INSERT INTO " + std::string(tableName) + "(rowid, title, body_markdown) VALUES (?, ?, ?)",
        {*rowId, text.newTitle.value_or(""), text.newBody.value_or("")});
}

void NoteIndexer::removeFullText(const std::string& noteId,
                                 const std::optional<std::string>& oldTitle,
                                 const std::optional<std::string>& oldBody,
                                 SQLite::Connection& db) const {
    if (!oldTitle && !oldBody)
        return;
    const auto rowId = noteRowId(noteId, db);
    if (!rowId)
        return;
    deleteEntry(*rowId, oldTitle, oldBody, db);
}

}  // namespace TembraCore
