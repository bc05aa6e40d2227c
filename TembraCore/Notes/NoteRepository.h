#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Notes/NoteSearchQuery.h"
#include "TembraCore/Notes/NoteTrash.h"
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

    // Full-text search (NoteSearchQuery.cpp): live notes matching an FTS5 expression, best rank
    // first, at most `limit` (a negative limit reads nothing); and the live notes in the filter
    // scope with no text condition.
    std::vector<NoteSearchRow> searchNotes(const std::string& match,
                                           const NoteSearchFilters& filters, std::int64_t limit);
    std::int64_t countNotes(const NoteSearchFilters& filters);
    static NoteSearchClauses searchClauses(const NoteSearchFilters& filters);
    // "AND column IN (?, ...)"; a count below 1 gives a condition no row meets.
    static std::string inListClause(std::string_view column, std::int64_t count);

    // A row pulled from another device (NotePulledApply.cpp), inside the sync's own write: local
    // text still waiting in the outbox is kept as a conflicted copy, then the row is stored as
    // pulled with its derived data and index entry brought in line. No outbox row for the note.
    void applyPulled(Note& note, SQLite::Connection& db);
    void preserveConflictedCopy(const Note& pulled, SQLite::Connection& db);
    void writeRemoteRow(Note& record, SQLite::Connection& db) override;

    // The notes library's counts and the trash (NoteTrash.cpp).
    NoteFilterTallies filterTallies(std::int64_t recentSinceMs);
    std::map<std::string, NotebookAggregate> notebookAggregates();
    Async::Task<TrashedNotesPage> trashedNotesPage(std::optional<TrashCursor> after,
                                                   std::int64_t limit);
    // Notes the user trashed before `beforeMs` (ms since 1970), oldest deletion first; notes that
    // left with their notebook are never listed.
    Async::Task<std::vector<std::string>> expiredTrashedNoteIds(std::int64_t beforeMs,
                                                                std::int64_t limit);

    // Final removal of trashed notes (NotePurge.cpp): their rows in one write, then their
    // attachment files under `attachmentsRoot`, only once the write has committed. A live note
    // fails the call with invariantViolation and nothing is removed; unknown ids are skipped.
    void purgeNote(const std::string& id, const std::filesystem::path& attachmentsRoot);
    Async::Task<void> purgeNoteAsync(std::string id, std::filesystem::path attachmentsRoot);
    // Return the purged ids, in no defined order.
    Async::Task<std::vector<std::string>> purgeNotes(std::vector<std::string> ids,
                                                     std::filesystem::path attachmentsRoot);
    Async::Task<std::vector<std::string>> purgeAllTrashedNotes(
        std::filesystem::path attachmentsRoot);

    // Removes one trashed note's rows inside an open write; nothing for an unknown id.
    static std::optional<Note> purgeNoteRows(const std::string& id, SQLite::Connection& db);
    // Deletes the files that lie inside `root` once symbolic links are resolved; logs and skips
    // every other path. Never throws.
    static void removeAttachmentFiles(const std::vector<std::string>& relativePaths,
                                      const std::filesystem::path& root);

  private:
    // Applies `change` to the live note's title or body and rewrites its derived data.
    std::optional<Note> editText(const std::string& id, const std::function<void(Note&)>& change);
};

}  // namespace TembraCore
