#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// A named, coloured folder of notes; notebooks nest through their parent's id.
struct Notebook : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "notebooks";

    std::optional<std::string> parentNotebookId;
    std::string name;
    std::string colorHue;  // the stored name of an event hue
    std::int64_t displayOrder = 0;
    bool isDefault = false;

    static Notebook make(std::string name, std::string colorHue,
                         std::optional<std::string> parentNotebookId);

    static Notebook fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const Notebook&) const = default;
};

// One Markdown note in a notebook. `deletedSource` says why a deleted note was deleted ("user"
// or "notebook_delete").
struct Note : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "notes";

    std::string notebookId;
    std::optional<std::string> title;
    std::optional<std::string> bodyMarkdown;
    bool isPinned = false;
    bool isFavorite = false;
    std::optional<std::string> snippet;
    std::int64_t editedAtMs = 0;
    std::optional<std::string> deletedSource;

    static Note make(std::string notebookId, std::optional<std::string> title,
                     std::optional<std::string> bodyMarkdown);

    static Note fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const Note&) const = default;
};

// One link from a note's body to another note. Each device derives these rows from the synced
// bodies, so they are never sent.
struct NoteLink : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "note_links";

    std::string sourceNoteId;
    std::string targetNoteId;

    static NoteLink make(std::string sourceNoteId, std::string targetNoteId);

    static NoteLink fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const NoteLink&) const = default;
};

// One file attached to a note, kept under the account's "notes-attachments" folder.
struct NoteAttachment : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "note_attachments";

    std::string noteId;
    std::string filename;
    std::string mimeType;
    std::string relativePath;
    std::int64_t byteSize = 0;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;

    static NoteAttachment make(std::string noteId, std::string filename, std::string mimeType,
                               std::string relativePath, std::int64_t byteSize);

    static NoteAttachment fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const NoteAttachment&) const = default;
};

// Per device: whether an attachment's bytes are in this device's attachment folder.
struct NoteAttachmentLocalState {
    static constexpr std::string_view databaseTableName = "note_attachment_local_state";
    static constexpr std::string_view primaryKeyColumn = "attachment_id";

    // Only "present" is stored; any other text fails to read rather than passing for it.
    enum class ByteState { present };

    std::string attachmentId;
    ByteState byteState = ByteState::present;
    std::int64_t updatedAtMs = 0;

    static std::string_view storedText(ByteState state);
    static std::optional<ByteState> byteStateFromStoredText(std::string_view text);

    static NoteAttachmentLocalState fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const NoteAttachmentLocalState&) const = default;
};

// The title suffix that marks a conflicted copy of a note.
struct NoteConflict {
    static constexpr std::string_view titleSuffix = " (conflicted copy)";
};

static_assert(UserOwnedRecord<Notebook> && UserOwnedRecord<Note> && UserOwnedRecord<NoteLink> &&
              UserOwnedRecord<NoteAttachment> && ConfigRecord<NoteAttachmentLocalState>);

}  // namespace TembraCore
