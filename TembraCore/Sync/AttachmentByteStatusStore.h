#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

// What the note screens show of one attachment's bytes.
struct AttachmentByteState {
    enum class Kind { present, syncing, unavailable };

    Kind kind = Kind::syncing;
    std::filesystem::path file;  // set for `present` only

    static AttachmentByteState present(std::filesystem::path file) {
        return {Kind::present, std::move(file)};
    }
    static AttachmentByteState syncing() { return {Kind::syncing, {}}; }
    static AttachmentByteState unavailable() { return {Kind::unavailable, {}}; }

    bool operator==(const AttachmentByteState&) const = default;
};

// A synced relative path names an attachment's file only when it is one plain file name, which
// cannot leave the attachments folder: no separator, not "." or "..", no NUL, not too long.
bool isPlainAttachmentFileName(std::string_view relativePath);

// Per attachment, where its file belongs and how often fetching its bytes failed. Shared by the
// reconciler and the screens; every map access holds the lock, file checks run outside it.
class AttachmentByteStatusStore {
  public:
    // From this many failed fetches on, a missing file shows as unavailable.
    static constexpr std::int64_t unavailableAfterFailures = 3;
    // A folder listing looks at no more entries than this.
    static constexpr std::size_t maxListedEntries = 100'000;

    // Present when the file is there, else syncing or (after three failures) unavailable. A
    // recorded path that is not a plain file name is never looked up.
    AttachmentByteState byteState(const std::string& attachmentId,
                                  const std::filesystem::path& directory) const;
    void noteBytesPresent(const std::string& attachmentId, const std::string& relativePath);
    void noteFetchFailure(const std::string& attachmentId, const std::string& relativePath);

  private:
    struct Entry {
        std::string relativePath;  // below the attachments folder
        std::int64_t failedAttempts = 0;
    };

    mutable std::mutex lock_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace TembraCore
