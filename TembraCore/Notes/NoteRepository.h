#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<Note>;
extern template class SyncedRepository<Note>;

// Why a note is in the trash (`deleted_source`).
struct NoteTombstoneSource {
    static constexpr std::string_view user = "user";
    static constexpr std::string_view notebookDelete = "notebook_delete";
};

// The synced repository of `notes`. Every write is one transaction holding the note row, its
// outbox row and, when the title, the body or the trash state changes, the data derived from the
// body (snippet, links, attachment references, full-text entry). A missing note is not an error:
// the edits return nothing and the delete does nothing.
class NoteRepository : public SyncedRepository<Note> {
  public:
    using SyncedRepository::SyncedRepository;

    Note createNote(const std::string& notebookId, std::optional<std::string> title,
                    std::optional<std::string> body);
    Note createEmptyNote(const std::string& notebookId);

    // Always written, even when the text repeats the stored one.
    std::optional<Note> updateTitle(const std::string& id, std::optional<std::string> title);
    std::optional<Note> updateBody(const std::string& id, std::optional<std::string> body);

    // Written only when the flag changes; the note either way.
    std::optional<Note> setPinned(const std::string& id, bool pinned);
    std::optional<Note> setFavorite(const std::string& id, bool favorite);

    // Any notebook id is accepted; moving into the note's own notebook writes nothing.
    std::optional<Note> moveNote(const std::string& id, const std::string& notebookId);

    void deleteNote(const std::string& id);
    // Brings a trashed note back, into `fallbackNotebookId` when its notebook is gone; nothing for
    // an id that is not in the trash.
    std::optional<Note> restoreNote(const std::string& id, const std::string& fallbackNotebookId);

    // Live notes, last edited first.
    std::vector<Note> listNotes();
    std::vector<Note> notes(const std::string& notebookId);

    // Row operations inside a caller's open write transaction (the notebook deletion's too).
    static void moveNoteRow(Note& note, const std::string& notebookId, SQLite::Connection& db,
                            const IdentityContext& identity);
    static void softDeleteNoteRow(Note& note, std::string_view source, SQLite::Connection& db,
                                  const IdentityContext& identity);

    // The generic upsert and soft delete of the base keep the derived data as the note's own
    // operations do, so no path leaves the full-text index behind the table.
    void writeRow(Note& record, bool isInsert, SQLite::Connection& db) override;
    void softDelete(const std::string& id) override;
    Async::Task<void> softDeleteAsync(std::string id) override;

  private:
    // Applies `change` to the live note's title or body and rewrites its derived data.
    std::optional<Note> editText(const std::string& id, const std::function<void(Note&)>& change);
};

}  // namespace TembraCore
