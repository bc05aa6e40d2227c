#include "TembraCore/Sync/AttachmentByteStatusStore.h"

#include <system_error>

namespace TembraCore {

bool isPlainAttachmentFileName(std::string_view relativePath) {
    constexpr std::size_t maxFileNameBytes = 255;
    if (relativePath.empty() || relativePath.size() > maxFileNameBytes)
        return false;
    if (relativePath == "." || relativePath == "..")
        return false;
    return relativePath.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

AttachmentByteState AttachmentByteStatusStore::byteState(
    const std::string& attachmentId, const std::filesystem::path& directory) const {
    std::optional<Entry> entry;
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(attachmentId);
        if (found != entries_.end())
            entry = found->second;
    }
    std::error_code error;
    if (entry) {
        if (isPlainAttachmentFileName(entry->relativePath)) {
            const auto file = directory / entry->relativePath;
            if (std::filesystem::is_regular_file(file, error))
                return AttachmentByteState::present(file);
        }
    } else {
        std::filesystem::directory_iterator it(directory, error);
        std::size_t seen = 0;
        for (; !error && it != std::filesystem::directory_iterator() && seen < maxListedEntries;
             it.increment(error), ++seen) {
            if (it->path().stem() == attachmentId)
                return AttachmentByteState::present(it->path());
        }
    }
    if (entry && entry->failedAttempts >= unavailableAfterFailures)
        return AttachmentByteState::unavailable();
    return AttachmentByteState::syncing();
}

void AttachmentByteStatusStore::noteBytesPresent(const std::string& attachmentId,
                                                 const std::string& relativePath) {
    std::lock_guard guard(lock_);
    entries_.insert_or_assign(attachmentId, Entry{relativePath, 0});
}

void AttachmentByteStatusStore::noteFetchFailure(const std::string& attachmentId,
                                                 const std::string& relativePath) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(attachmentId);
    const std::int64_t failures = found == entries_.end() ? 0 : found->second.failedAttempts;
    entries_.insert_or_assign(attachmentId, Entry{relativePath, failures + 1});
}

}  // namespace TembraCore
