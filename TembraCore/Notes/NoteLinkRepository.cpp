#include "TembraCore/Notes/NoteLinkRepository.h"

namespace TembraCore {

template class BaseRepository<NoteLink>;
template class SyncedRepository<NoteLink>;

std::vector<NoteLink> NoteLinkRepository::outgoingLinks(const std::string& noteId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM note_links WHERE source_note_id = ? AND deleted_at IS NULL",
            {noteId});
    });
}

std::vector<NoteLink> NoteLinkRepository::backlinks(const std::string& noteId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM note_links WHERE target_note_id = ? AND deleted_at IS NULL",
            {noteId});
    });
}

}  // namespace TembraCore
