#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Auth/IdentityContext.h"

namespace SQLite {
class Connection;
}

namespace TembraCore {

// Keeps `notes_fts` in step with `notes`. The index is an external-content FTS5 table keyed by the
// implicit rowid of `notes` and updated by no trigger, so both operations run inside the caller's
// write transaction, and the "delete" command is given exactly the texts that were indexed (a
// live note's stored title and body; a trashed note has no entry). A note row is stored by update,
// then insert when none matched, never by replace, so its rowid never changes under the index.
struct NoteIndexer {
    static constexpr std::string_view tableName = "notes_fts";

    // The texts of one update. The old ones are what the index holds now (absent when the note
    // has no entry); absent texts are indexed as "".
    struct FTSText {
        std::optional<std::string> oldTitle;
        std::optional<std::string> oldBody;
        std::optional<std::string> newTitle;
        std::optional<std::string> newBody;
    };

    IdentityContext identity;

    // Replaces the note's entry (a "delete" of the old texts when there are any, then an insert).
    // A note id without a row writes nothing.
    void updateFullText(const std::string& noteId, const FTSText& text,
                        SQLite::Connection& db) const;
    // Removes the note's entry; nothing when both old texts are absent or the row is gone.
    void removeFullText(const std::string& noteId, const std::optional<std::string>& oldTitle,
                        const std::optional<std::string>& oldBody, SQLite::Connection& db) const;
};

}  // namespace TembraCore
