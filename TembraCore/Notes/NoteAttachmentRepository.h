#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<NoteAttachment>;
extern template class SyncedRepository<NoteAttachment>;

// The rows that describe the files placed in notes, and the intake that writes a new file and
// its row together. Reads see live rows, oldest first where ordered.
class NoteAttachmentRepository : public SyncedRepository<NoteAttachment> {
  public:
    // The largest file the intake accepts, in bytes.
    static constexpr std::size_t maxAttachmentBytes = 256u * 1024u * 1024u;
    // The longest file extension the intake accepts, in characters.
    static constexpr std::size_t maxExtensionLength = 16;

    using SyncedRepository::SyncedRepository;

    std::vector<NoteAttachment> attachments(const std::string& noteId);
    // Each note with at least one live attachment row, once, in no defined order.
    std::vector<std::string> noteIdsWithAttachments();
    std::vector<NoteAttachment> allAttachments();
    std::vector<NoteAttachment> listAttachments();

    // Writes `<id>.<fileExtension>` into `directory` (created 0700 with its missing parents; the
    // file 0600, whole or not at all) and, in the same write, the row and its "update" and
    // "asset_upload" outbox rows. The caller's id, stamps, filename and relative path are
    // replaced. When the write does not commit the file is removed again. File errors are thrown
    // as they come (std::filesystem::filesystem_error); an extension other than 1 to 16 lower-case
    // letters and digits is refused (std::invalid_argument), as are more than `maxAttachmentBytes`
    // (EFBIG).
    NoteAttachment storeAttachment(NoteAttachment attachment, const std::vector<std::uint8_t>& data,
                                   std::string_view fileExtension,
                                   const std::filesystem::path& directory);
};

}  // namespace TembraCore
