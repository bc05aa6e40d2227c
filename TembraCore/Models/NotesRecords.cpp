#include "TembraCore/Models/NotesRecords.h"

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

using namespace RowReading;

Notebook Notebook::make(std::string name, std::string colorHue,
                        std::optional<std::string> parentNotebookId) {
    Notebook record;
    record.parentNotebookId = std::move(parentNotebookId);
    record.name = std::move(name);
    record.colorHue = std::move(colorHue);
    return record;
}

Notebook Notebook::fromRow(const SQLite::Row& row) {
    Notebook notebook;
    notebook.parentNotebookId = optionalText(row, "parent_notebook_id");
    notebook.name = text(row, "name");
    notebook.colorHue = text(row, "color_hue");
    notebook.displayOrder = integer(row, "display_order");
    notebook.isDefault = boolean(row, "is_default");
    readEnvelope(row, notebook);
    return notebook;
}

ColumnValues Notebook::columnValues() const {
    return columnsWithEnvelope(*this, {{"parent_notebook_id", value(parentNotebookId)},
                                       {"name", name},
                                       {"color_hue", colorHue},
                                       {"display_order", displayOrder},
                                       {"is_default", std::int64_t{isDefault}}});
}

Note Note::make(std::string notebookId, std::optional<std::string> title,
                std::optional<std::string> bodyMarkdown) {
    Note record;
    record.notebookId = std::move(notebookId);
    record.title = std::move(title);
    record.bodyMarkdown = std::move(bodyMarkdown);
    return record;
}

Note Note::fromRow(const SQLite::Row& row) {
    Note note;
    note.notebookId = text(row, "notebook_id");
    note.title = optionalText(row, "title");
    note.bodyMarkdown = optionalText(row, "body_markdown");
    note.isPinned = boolean(row, "is_pinned");
    note.isFavorite = boolean(row, "is_favorite");
    note.snippet = optionalText(row, "snippet");
    note.editedAtMs = integer(row, "edited_at_ms");
    note.deletedSource = optionalText(row, "deleted_source");
    readEnvelope(row, note);
    return note;
}

ColumnValues Note::columnValues() const {
    return columnsWithEnvelope(*this, {{"notebook_id", notebookId},
                                       {"title", value(title)},
                                       {"body_markdown", value(bodyMarkdown)},
                                       {"is_pinned", std::int64_t{isPinned}},
                                       {"is_favorite", std::int64_t{isFavorite}},
                                       {"snippet", value(snippet)},
                                       {"edited_at_ms", editedAtMs},
                                       {"deleted_source", value(deletedSource)}});
}

NoteLink NoteLink::make(std::string sourceNoteId, std::string targetNoteId) {
    NoteLink record;
    record.sourceNoteId = std::move(sourceNoteId);
    record.targetNoteId = std::move(targetNoteId);
    return record;
}

NoteLink NoteLink::fromRow(const SQLite::Row& row) {
    NoteLink link;
    link.sourceNoteId = text(row, "source_note_id");
    link.targetNoteId = text(row, "target_note_id");
    readEnvelope(row, link);
    return link;
}

ColumnValues NoteLink::columnValues() const {
    return columnsWithEnvelope(
        *this, {{"source_note_id", sourceNoteId}, {"target_note_id", targetNoteId}});
}

NoteAttachment NoteAttachment::make(std::string noteId, std::string filename, std::string mimeType,
                                    std::string relativePath, std::int64_t byteSize) {
    NoteAttachment record;
    record.noteId = std::move(noteId);
    record.filename = std::move(filename);
    record.mimeType = std::move(mimeType);
    record.relativePath = std::move(relativePath);
    record.byteSize = byteSize;
    return record;
}

NoteAttachment NoteAttachment::fromRow(const SQLite::Row& row) {
    NoteAttachment attachment;
    attachment.noteId = text(row, "note_id");
    attachment.filename = text(row, "filename");
    attachment.mimeType = text(row, "mime_type");
    attachment.relativePath = text(row, "relative_path");
    attachment.byteSize = integer(row, "byte_size");
    attachment.width = optionalInteger(row, "width");
    attachment.height = optionalInteger(row, "height");
    readEnvelope(row, attachment);
    return attachment;
}

ColumnValues NoteAttachment::columnValues() const {
    return columnsWithEnvelope(*this, {{"note_id", noteId},
                                       {"filename", filename},
                                       {"mime_type", mimeType},
                                       {"relative_path", relativePath},
                                       {"byte_size", byteSize},
                                       {"width", value(width)},
                                       {"height", value(height)}});
}

std::string_view NoteAttachmentLocalState::storedText(ByteState) {
    return "present";
}

std::optional<NoteAttachmentLocalState::ByteState>
NoteAttachmentLocalState::byteStateFromStoredText(std::string_view text) {
    if (text == "present")
        return ByteState::present;
    return std::nullopt;
}

NoteAttachmentLocalState NoteAttachmentLocalState::fromRow(const SQLite::Row& row) {
    auto attachmentId = text(row, "attachment_id");
    const auto byteState = byteStateFromStoredText(text(row, "byte_state"));
    if (!byteState)
        throw RowDecodingError("byte_state");
    NoteAttachmentLocalState record;
    record.attachmentId = std::move(attachmentId);
    record.byteState = *byteState;
    record.updatedAtMs = integer(row, "updated_at_ms");
    return record;
}

ColumnValues NoteAttachmentLocalState::columnValues() const {
    return {{"attachment_id", attachmentId},
            {"byte_state", std::string(storedText(byteState))},
            {"updated_at_ms", updatedAtMs}};
}

}  // namespace TembraCore
