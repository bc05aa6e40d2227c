#pragma once

#include <string>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

extern template class BaseRepository<NoteAttachmentLocalState>;

// This device's record of which attachments already have their bytes on disk. Never synced: the
// cloud sync's attachment reconciler marks what it finds and asks for what is still missing.
class NoteAttachmentLocalStateRepository final : public BaseRepository<NoteAttachmentLocalState> {
  public:
    using BaseRepository::BaseRepository;

    // Inserts or refreshes the attachment's "present" row, stamped now. Any id is accepted.
    NoteAttachmentLocalState markPresent(const std::string& attachmentId);
    // Live attachments whose bytes are not recorded as present, oldest first.
    std::vector<NoteAttachment> attachmentsAwaitingBytes();
};

}  // namespace TembraCore
