#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Models/NotesRecords.h"

namespace SQLite {
class Connection;
}

namespace TembraCore {

// What a note's body yields besides itself, brought up to date inside the note's own write:
// its one-line snippet, its live `note_links` rows, its live `note_attachments` rows and its
// full-text entry.

// The snippet's length in characters.
inline constexpr std::int64_t noteSnippetLimit = 200;

// Sets `note.snippet` from the body, reconciles links and attachments with it and replaces the
// full-text entry. `previousTitle` and `previousBody` are what the index holds for the note now,
// both absent when it holds nothing (a new or restored note). The note row must already be
// stored; the caller stores it again afterwards to keep the snippet.
void refreshNoteDerivedState(Note& note, const std::optional<std::string>& previousTitle,
                             const std::optional<std::string>& previousBody, SQLite::Connection& db,
                             const IdentityContext& identity);

// Makes the note's live links exactly the given targets: a new row per missing target, a soft
// delete per live row no longer wanted; wanted live rows are left alone. Links are derived on
// every device, so no outbox row is written.
void reconcileNoteLinks(const std::string& sourceNoteId,
                        const std::vector<std::string>& targetNoteIds, SQLite::Connection& db,
                        const IdentityContext& identity);

// Soft-deletes the note's live attachments that are not referenced, each announced by a
// "soft_delete" outbox row that replaces its pending row changes but leaves a queued byte upload.
// Attachments are never created or revived here.
void reconcileNoteAttachments(const std::string& noteId,
                              const std::vector<std::string>& referencedAttachmentIds,
                              SQLite::Connection& db, const IdentityContext& identity);

// The envelope of a hand-written synced row: a fresh id, version 1 and creation time for a new
// row; the next version for a changed one; the writer and schema generation for both. A version
// that cannot grow fails with invariantViolation before anything is stored.
template <class Record>
void stampNewNoteRow(Record& record, const IdentityContext& identity);
template <class Record>
void stampChangedNoteRow(Record& record, const IdentityContext& identity);

}  // namespace TembraCore
