#include "TembraCore/Notes/NoteRepository.h"

#include "TembraCore/Notes/NoteDerivedState.h"
#include "TembraCore/Notes/NoteIndexer.h"

namespace TembraCore {

template class BaseRepository<Note>;
template class SyncedRepository<Note>;

namespace note_repository_detail {

constexpr const char* liveNoteById = "SELECT * FROM notes WHERE id = ? AND deleted_at IS NULL";

std::optional<Note> liveNote(SQLite::Connection& db, const std::string& id) {
    auto row = db.fetchOne(liveNoteById, {id});
    if (!row)
        return std::nullopt;
    return Note::fromRow(*row);
}

void storeNote(SQLite::Connection& db, const Note& note) {
    db.save(Note::databaseTableName, note.columnValues(), {"id"});
}

// The texts a live note's index entry holds: an absent title or body was indexed as "". Giving
// them as present makes the index "delete" run even for a note whose title and body are both
// absent, whose entry would otherwise stay behind.
std::optional<std::string> indexedText(const std::optional<std::string>& text) {
    return text.value_or("");
}

void enqueueNote(SQLite::Connection& db, const Note& note, MutationOp operation,
                 const IdentityContext& identity) {
    SyncQueue::enqueue(
        db, Note::databaseTableName, note.id, operation, [&note] { return syncPayloadJSON(note); },
        identity.accountId);
}

}  // namespace note_repository_detail

using namespace note_repository_detail;

Note NoteRepository::createNote(const std::string& notebookId, std::optional<std::string> title,
                                std::optional<std::string> body) {
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        Note note = Note::make(notebookId, std::move(title), std::move(body));
        stampNewNoteRow(note, identity());
        note.editedAtMs = UTCClock::nowMillis();
        storeNote(db, note);
        refreshNoteDerivedState(note, std::nullopt, std::nullopt, db, identity());
        storeNote(db, note);
        enqueueNote(db, note, MutationOp::insert, identity());
        return note;
    });
}

Note NoteRepository::createEmptyNote(const std::string& notebookId) {
    return createNote(notebookId, std::nullopt, std::string());
}

std::optional<Note> NoteRepository::updateTitle(const std::string& id,
                                                std::optional<std::string> title) {
    return editText(id, [&](Note& note) { note.title = std::move(title); });
}

std::optional<Note> NoteRepository::updateBody(const std::string& id,
                                               std::optional<std::string> body) {
    return editText(id, [&](Note& note) { note.bodyMarkdown = std::move(body); });
}

std::optional<Note> NoteRepository::editText(const std::string& id,
                                             const std::function<void(Note&)>& change) {
    return write(MutationOp::update, [&](SQLite::Connection& db) -> std::optional<Note> {
        auto note = liveNote(db, id);
        if (!note)
            return std::nullopt;
        const auto previousTitle = indexedText(note->title);
        const auto previousBody = indexedText(note->bodyMarkdown);
        change(*note);
        note->editedAtMs = UTCClock::nowMillis();
        stampChangedNoteRow(*note, identity());
        storeNote(db, *note);
        refreshNoteDerivedState(*note, previousTitle, previousBody, db, identity());
        storeNote(db, *note);
        enqueueNote(db, *note, MutationOp::update, identity());
        return note;
    });
}

std::optional<Note> NoteRepository::setPinned(const std::string& id, bool pinned) {
    return write(MutationOp::update, [&](SQLite::Connection& db) -> std::optional<Note> {
        auto note = liveNote(db, id);
        if (!note || note->isPinned == pinned)
            return note;
        note->isPinned = pinned;
        stampChangedNoteRow(*note, identity());
        storeNote(db, *note);
        enqueueNote(db, *note, MutationOp::update, identity());
        return note;
    });
}

std::optional<Note> NoteRepository::setFavorite(const std::string& id, bool favorite) {
    return write(MutationOp::update, [&](SQLite::Connection& db) -> std::optional<Note> {
        auto note = liveNote(db, id);
        if (!note || note->isFavorite == favorite)
            return note;
        note->isFavorite = favorite;
        stampChangedNoteRow(*note, identity());
        storeNote(db, *note);
        enqueueNote(db, *note, MutationOp::update, identity());
        return note;
    });
}

std::optional<Note> NoteRepository::moveNote(const std::string& id, const std::string& notebookId) {
    return write(MutationOp::update, [&](SQLite::Connection& db) -> std::optional<Note> {
        auto note = liveNote(db, id);
        if (!note || note->notebookId == notebookId)
            return note;
        moveNoteRow(*note, notebookId, db, identity());
        return note;
    });
}

void NoteRepository::moveNoteRow(Note& note, const std::string& notebookId, SQLite::Connection& db,
                                 const IdentityContext& identity) {
    note.notebookId = notebookId;
    stampChangedNoteRow(note, identity);
    storeNote(db, note);
    enqueueNote(db, note, MutationOp::update, identity);
}

void NoteRepository::deleteNote(const std::string& id) {
    write(MutationOp::softDelete, [&](SQLite::Connection& db) {
        auto note = liveNote(db, id);
        if (note)
            softDeleteNoteRow(*note, NoteTombstoneSource::user, db, identity());
    });
}

void NoteRepository::softDeleteNoteRow(Note& note, std::string_view source, SQLite::Connection& db,
                                       const IdentityContext& identity) {
    const auto indexedTitle = indexedText(note.title);
    const auto indexedBody = indexedText(note.bodyMarkdown);
    note.deletedAt = UTCClock::nowMillis();
    note.deletedSource = std::string(source);
    stampChangedNoteRow(note, identity);
    storeNote(db, note);
    reconcileNoteLinks(note.id, {}, db, identity);
    reconcileNoteAttachments(note.id, {}, db, identity);
    NoteIndexer{identity}.removeFullText(note.id, indexedTitle, indexedBody, db);
    enqueueNote(db, note, MutationOp::softDelete, identity);
}

std::optional<Note> NoteRepository::restoreNote(const std::string& id,
                                                const std::string& fallbackNotebookId) {
    return write(MutationOp::update, [&](SQLite::Connection& db) -> std::optional<Note> {
        auto row = db.fetchOne("SELECT * FROM notes WHERE id = ? AND deleted_at IS NOT NULL", {id});
        if (!row)
            return std::nullopt;
        Note note = Note::fromRow(*row);
        const auto liveNotebooks =
            db.fetchInteger("SELECT COUNT(*) FROM notebooks WHERE id = ? AND deleted_at IS NULL",
                            {note.notebookId});
        if (liveNotebooks.value_or(0) == 0)
            note.notebookId = fallbackNotebookId;
        note.deletedAt.reset();
        note.deletedSource.reset();
        stampChangedNoteRow(note, identity());
        storeNote(db, note);
        refreshNoteDerivedState(note, std::nullopt, std::nullopt, db, identity());
        storeNote(db, note);
        enqueueNote(db, note, MutationOp::update, identity());
        return note;
    });
}

std::vector<Note> NoteRepository::listNotes() {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM notes WHERE deleted_at IS NULL ORDER BY edited_at_ms DESC");
    });
}

std::vector<Note> NoteRepository::notes(const std::string& notebookId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db,
            "SELECT * FROM notes WHERE notebook_id = ? AND deleted_at IS NULL ORDER "
            "BY edited_at_ms DESC",
            {notebookId});
    });
}

void NoteRepository::writeRow(Note& record, bool isInsert, SQLite::Connection& db) {
    std::optional<Note> before;
    if (!isInsert)
        before = fetchByKey(db, record.id);
    const bool wasLive = before && !before->deletedAt;
    storeNote(db, record);
    if (!record.deletedAt) {
        refreshNoteDerivedState(record, wasLive ? indexedText(before->title) : std::nullopt,
                                wasLive ? indexedText(before->bodyMarkdown) : std::nullopt, db,
                                identity());
        storeNote(db, record);
        return;
    }
    if (!wasLive)
        return;
    reconcileNoteLinks(record.id, {}, db, identity());
    reconcileNoteAttachments(record.id, {}, db, identity());
    NoteIndexer{identity()}.removeFullText(record.id, indexedText(before->title),
                                           indexedText(before->bodyMarkdown), db);
}

void NoteRepository::softDelete(const std::string& id) {
    deleteNote(id);
}

Async::Task<void> NoteRepository::softDeleteAsync(std::string id) {
    return writeAsync(MutationOp::softDelete, [this, id](SQLite::Connection& db) {
        auto note = liveNote(db, id);
        if (note)
            softDeleteNoteRow(*note, NoteTombstoneSource::user, db, identity());
    });
}

}  // namespace TembraCore
