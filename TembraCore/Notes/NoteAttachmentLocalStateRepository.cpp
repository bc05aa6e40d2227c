#include "TembraCore/Notes/NoteAttachmentLocalStateRepository.h"

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<NoteAttachmentLocalState>;

NoteAttachmentLocalState NoteAttachmentLocalStateRepository::markPresent(
    const std::string& attachmentId) {
    NoteAttachmentLocalState state;
    state.attachmentId = attachmentId;
    state.byteState = NoteAttachmentLocalState::ByteState::present;
    state.updatedAtMs = UTCClock::nowMillis();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, state);
        return state;
    });
}

std::vector<NoteAttachment> NoteAttachmentLocalStateRepository::attachmentsAwaitingBytes() {
    return read([&](SQLite::Connection& db) {
        std::vector<NoteAttachment> awaiting;
        for (const auto& row : db.fetchAll(
                 "SELECT a.* FROM note_attachments a LEFT JOIN note_attachment_local_state s ON "
                 "s.attachment_id = a.id WHERE a.deleted_at IS NULL AND (s.attachment_id IS NULL "
                 "OR s.byte_state <> ?) ORDER BY a.created_at ASC",
                 {std::string(NoteAttachmentLocalState::storedText(
                     NoteAttachmentLocalState::ByteState::present))}))
            awaiting.push_back(NoteAttachment::fromRow(row));
        return awaiting;
    });
}

}  // namespace TembraCore
