#include "TembraCore/Sync/AttachmentReconciler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Files/PrivateFiles.h"

namespace TembraCore {

namespace attachment_reconciler_detail {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("cannot write the attachment");
        }
        written += static_cast<std::size_t>(result);
    }
}

std::string upperCaseUUID() {
    auto text = UUIDv7::make().text();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace attachment_reconciler_detail

using namespace attachment_reconciler_detail;

AttachmentReconciler::AttachmentReconciler(
    std::shared_ptr<CloudKitDatabase> database,
    std::shared_ptr<NoteAttachmentRepository> attachments,
    std::filesystem::path attachmentsDirectory, std::string zoneName,
    std::shared_ptr<AttachmentByteStatusStore> statusStore,
    std::shared_ptr<NoteAttachmentLocalStateRepository> localState,
    std::function<bool(const std::filesystem::path&)> fileExists)
    : database_(std::move(database)),
      attachments_(std::move(attachments)),
      attachmentsDirectory_(std::move(attachmentsDirectory)),
      zoneName_(std::move(zoneName)),
      statusStore_(std::move(statusStore)),
      localState_(std::move(localState)),
      fileExists_(std::move(fileExists)) {}

Async::Task<std::int64_t> AttachmentReconciler::reconcilePass() {
    co_await enter();
    const bool isFullSweep = !(localState_ && didFullSweep_);
    const auto list = isFullSweep ? everyLiveAttachment() : localState_->attachmentsAwaitingBytes();
    std::int64_t written = 0;
    for (const auto& attachment : list) {
        const bool wrote = co_await reconcileAttachment(attachment, isFullSweep);
        if (wrote)
            written += 1;
    }
    if (isFullSweep)
        didFullSweep_ = true;
    if (written > 0)
        log_.debug("attachment reconcile wrote " + std::to_string(written) + " file(s)");
    co_return written;
}

Async::Task<bool> AttachmentReconciler::reconcileAttachment(NoteAttachment attachment,
                                                            bool isFullSweep) {
    co_await enter();
    // The path is synced, so it is trusted only as one file name inside the folder.
    if (!isPlainAttachmentFileName(attachment.relativePath)) {
        log_.error("attachment reconcile refused a path outside the attachments folder for " +
                   attachment.id);
        co_return noteFailure(attachment);
    }
    const auto target = attachmentsDirectory_ / attachment.relativePath;
    if (fileExists_(target)) {
        markPresent(attachment.id);
        if (statusStore_)
            statusStore_->noteBytesPresent(attachment.id, attachment.relativePath);
        co_return false;
    }
    if (isFullSweep)
        clearMark(attachment.id);

    std::optional<std::vector<std::uint8_t>> bytes;
    bool fetchFailed = false;
    try {
        bytes = co_await database_->fetchAttachmentAsset(attachment.id, zoneName_);
    } catch (const std::exception&) {
        fetchFailed = true;
    }
    co_await enter();
    if (!fetchFailed && !bytes)
        co_return noteFailure(attachment);
    if (!fetchFailed) {
        try {
            writeAtomically(target, *bytes);
        } catch (const std::exception&) {
            fetchFailed = true;
        }
    }
    if (fetchFailed) {
        log_.debug("attachment reconcile fetch failed for " + attachment.id + "; retry next pass");
        co_return noteFailure(attachment);
    }
    markPresent(attachment.id);
    if (statusStore_)
        statusStore_->noteBytesPresent(attachment.id, attachment.relativePath);
    co_return true;
}

void AttachmentReconciler::writeAtomically(const std::filesystem::path& target,
                                           const std::vector<std::uint8_t>& bytes) {
    const auto folder = target.parent_path();
    createPrivateDirectories(folder);
    const auto temporary = folder / ("." + upperCaseUUID() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throwErrno("cannot create the attachment's temporary file");
    try {
        writeAll(fd, bytes);
        if (::fsync(fd) != 0)
            throwErrno("cannot flush the attachment");
        if (::close(fd) != 0) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throwErrno("cannot close the attachment");
        }
    } catch (...) {
        ::close(fd);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::system_error(renameError, std::generic_category(),
                                "cannot move the attachment into place");
    }
}

std::vector<NoteAttachment> AttachmentReconciler::everyLiveAttachment() {
    return attachments_->read([](SQLite::Connection& db) {
        std::vector<NoteAttachment> rows;
        for (const auto& row : db.fetchAll(
                 "SELECT * FROM note_attachments WHERE deleted_at IS NULL ORDER BY created_at"))
            rows.push_back(NoteAttachment::fromRow(row));
        return rows;
    });
}

void AttachmentReconciler::markPresent(const std::string& attachmentId) {
    if (!localState_)
        return;
    try {
        localState_->markPresent(attachmentId);
    } catch (const std::exception&) {
        // The mark only spares later passes a look; the next full sweep sets it again.
    }
}

void AttachmentReconciler::clearMark(const std::string& attachmentId) {
    if (!localState_)
        return;
    try {
        localState_->write(MutationOp::delete_, [&](SQLite::Connection& db) {
            db.execute("DELETE FROM note_attachment_local_state WHERE attachment_id = ?",
                       {attachmentId});
        });
    } catch (const std::exception&) {
        // A stale mark is cleared again by the next full sweep.
    }
}

bool AttachmentReconciler::noteFailure(const NoteAttachment& attachment) {
    if (statusStore_)
        statusStore_->noteFetchFailure(attachment.id, attachment.relativePath);
    return false;
}

}  // namespace TembraCore
