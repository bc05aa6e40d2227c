#include "TembraCore/Notes/NoteAttachmentRepository.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Files/PrivateFiles.h"
#include "TembraCore/Sync/SyncMutationSignal.h"
#include "TembraCore/Sync/SyncQueueGate.h"

namespace TembraCore {

template class BaseRepository<NoteAttachment>;
template class SyncedRepository<NoteAttachment>;

namespace note_attachment_repository_detail {

namespace fs = std::filesystem;

[[noreturn]] void throwAttachmentErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

bool isValidAttachmentExtension(std::string_view extension) {
    if (extension.empty() || extension.size() > NoteAttachmentRepository::maxExtensionLength)
        return false;
    for (char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The asset upload names the row only: the drainer reads the bytes from the file.
void enqueueAttachmentAssetUpload(SQLite::Connection& db, const std::string& attachmentId,
                                  const std::string& accountId) {
    if (!SyncQueueGate::allowsOutboxWrites())
        return;
    const std::string table(NoteAttachment::databaseTableName);
    const std::string assetUpload(rawValue(MutationOp::assetUpload));
    db.execute("DELETE FROM sync_queue WHERE table_name = ? AND row_id = ? AND operation = ?",
               {table, attachmentId, assetUpload});
    db.execute(
        "INSERT INTO sync_queue (table_name, row_id, operation, payload_json, enqueued_at_ms, "
        "attempts) VALUES (?, ?, ?, NULL, ?, 0)",
        {table, attachmentId, assetUpload, UTCClock::nowMillis()});
    SyncMutationSignal::signalAfterCommit(db, accountId);
}

}  // namespace note_attachment_repository_detail

using namespace note_attachment_repository_detail;

std::vector<NoteAttachment> NoteAttachmentRepository::attachments(const std::string& noteId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM note_attachments WHERE note_id = ? AND deleted_at IS "
                            "NULL ORDER BY created_at ASC",
                            {noteId});
    });
}

std::vector<std::string> NoteAttachmentRepository::noteIdsWithAttachments() {
    return read([&](SQLite::Connection& db) {
        std::vector<std::string> ids;
        for (const auto& row :
             db.fetchAll("SELECT DISTINCT note_id FROM note_attachments WHERE deleted_at IS NULL"))
            ids.push_back(row.text("note_id"));
        return ids;
    });
}

std::vector<NoteAttachment> NoteAttachmentRepository::allAttachments() {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM note_attachments WHERE deleted_at IS NULL ORDER BY created_at ASC");
    });
}

std::vector<NoteAttachment> NoteAttachmentRepository::listAttachments() {
    return allAttachments();
}

NoteAttachment NoteAttachmentRepository::storeAttachment(NoteAttachment attachment,
                                                         const std::vector<std::uint8_t>& data,
                                                         std::string_view fileExtension,
                                                         const std::filesystem::path& directory) {
    if (!isValidAttachmentExtension(fileExtension))
        throw std::invalid_argument("attachment file extension");
    if (data.size() > maxAttachmentBytes)
        throwAttachmentErrno(EFBIG, "attachment size");
    std::exception_ptr fileError;
    try {
        return write(MutationOp::insert, [&](SQLite::Connection& db) {
            const auto now = UTCClock::nowMillis();
            attachment.id = UUIDv7::make().text();
            attachment.version = 1;
            attachment.createdAt = now;
            attachment.updatedAt = now;
            attachment.userSub = identity().userSub;
            attachment.originDeviceId = identity().deviceId;
            attachment.role = identity().role;
            attachment.schemaVersion = currentSyncSchemaVersion();
            attachment.filename = attachment.id + "." + std::string(fileExtension);
            attachment.relativePath = attachment.filename;
            const fs::path location = directory / attachment.relativePath;
            try {
                createPrivateDirectories(directory);
                writeFileAtomically(
                    location,
                    std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            } catch (...) {
                fileError = std::current_exception();
                throw;
            }
            // A row that does not commit takes its file with it.
            db.afterTransaction([location](bool committed) {
                if (committed)
                    return;
                std::error_code ignored;
                fs::remove(location, ignored);
            });
            saveRow(db, attachment);
            enqueue(attachment, MutationOp::update, db);
            enqueueAttachmentAssetUpload(db, attachment.id, identity().accountId);
            return attachment;
        });
    } catch (...) {
        if (fileError)
            std::rethrow_exception(fileError);
        throw;
    }
}

}  // namespace TembraCore
