#include "TembraCore/Notes/NoteDerivedState.h"
#include "TembraCore/Notes/NoteIndexer.h"
#include "TembraCore/Notes/NoteRepository.h"

namespace TembraCore {

namespace note_pulled_apply_detail {

constexpr std::string_view untitledNoteTitle = "Untitled";

void storePulledNote(SQLite::Connection& db, const Note& note) {
    db.save(Note::databaseTableName, note.columnValues(), {"id"});
}

// A local change of the note still waiting to be sent; a byte upload is not one.
bool noteHasPendingLocalChange(SQLite::Connection& db, const std::string& noteId) {
    return db.fetchInteger(
                 "SELECT EXISTS(SELECT 1 FROM sync_queue WHERE table_name = ? AND "
                 "row_id = ? AND operation <> ?)",
                 {std::string(Note::databaseTableName), noteId,
                  std::string(rawValue(MutationOp::assetUpload))})
               .value_or(0) != 0;
}

std::string conflictedCopyTitle(const std::optional<std::string>& storedTitle) {
    const std::string base =
        storedTitle && !storedTitle->empty() ? *storedTitle : std::string(untitledNoteTitle);
    return base + std::string(NoteConflict::titleSuffix);
}

}  // namespace note_pulled_apply_detail

using namespace note_pulled_apply_detail;

void NoteRepository::writeRemoteRow(Note& record, SQLite::Connection& db) {
    applyPulled(record, db);
}

void NoteRepository::preserveConflictedCopy(const Note& pulled, SQLite::Connection& db) {
    if (pulled.deletedAt)
        return;
    auto row = db.fetchOne("SELECT * FROM notes WHERE id = ? AND deleted_at IS NULL", {pulled.id});
    if (!row)
        return;
    const Note stored = Note::fromRow(*row);
    const std::string storedBody = stored.bodyMarkdown.value_or("");
    if (storedBody == pulled.bodyMarkdown.value_or("") || storedBody.empty())
        return;
    if (!noteHasPendingLocalChange(db, stored.id))
        return;
    Note copy = Note::make(stored.notebookId, conflictedCopyTitle(stored.title), storedBody);
    stampNewNoteRow(copy, identity());
    copy.editedAtMs = UTCClock::nowMillis();
    storePulledNote(db, copy);
    refreshNoteDerivedState(copy, std::nullopt, std::nullopt, db, identity());
    storePulledNote(db, copy);
    enqueue(copy, MutationOp::insert, db);
}

void NoteRepository::applyPulled(Note& note, SQLite::Connection& db) {
    preserveConflictedCopy(note, db);
    const auto stored =
        db.fetchOne("SELECT title, body_markdown, deleted_at FROM notes WHERE id = ?", {note.id});
    // The index holds an entry exactly for a note that was live at its last local write, with its
    // absent texts indexed as "": only those texts may be named in the index "delete".
    const bool storedLive = stored && stored->isNull("deleted_at");
    std::optional<std::string> indexedTitle;
    std::optional<std::string> indexedBody;
    if (storedLive) {
        indexedTitle = stored->optionalText("title").value_or("");
        indexedBody = stored->optionalText("body_markdown").value_or("");
    }
    storePulledNote(db, note);
    if (note.deletedAt) {
        if (!storedLive)
            return;
        // Leaving the entry would make a later restore index the note twice. Links are derived
        // on each device and never synced, so only this device can retire them.
        NoteIndexer{identity()}.removeFullText(note.id, indexedTitle, indexedBody, db);
        reconcileNoteLinks(note.id, {}, db, identity());
        return;
    }
    refreshNoteDerivedState(note, indexedTitle, indexedBody, db, identity());
    storePulledNote(db, note);
}

}  // namespace TembraCore
