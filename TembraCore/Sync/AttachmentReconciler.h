#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Notes/NoteAttachmentLocalStateRepository.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/Sync/AttachmentByteStatusStore.h"
#include "TembraCore/Sync/CloudKitDatabase.h"

namespace TembraCore {

// Downloads the bytes of note attachments whose rows arrived without their files. The first pass
// after launch looks at every live attachment; later passes only at those not marked present.
class AttachmentReconciler : public Async::Actor {
  public:
    AttachmentReconciler(std::shared_ptr<CloudKitDatabase> database,
                         std::shared_ptr<NoteAttachmentRepository> attachments,
                         std::filesystem::path attachmentsDirectory, std::string zoneName,
                         std::shared_ptr<AttachmentByteStatusStore> statusStore,
                         std::shared_ptr<NoteAttachmentLocalStateRepository> localState,
                         std::function<bool(const std::filesystem::path&)> fileExists);

    // Returns how many files it wrote. Only the listing read can fail the pass.
    Async::Task<std::int64_t> reconcilePass();
    // One attachment; true when it wrote the file. Never throws: each failure counts against the
    // attachment and the next pass tries again.
    Async::Task<bool> reconcileAttachment(NoteAttachment attachment, bool isFullSweep);

    // Writes through a ".<UUID>.tmp" file in the target's folder (created 0700), renamed over the
    // target; the file is 0600 and there whole or not at all. Throws std::system_error.
    static void writeAtomically(const std::filesystem::path& target,
                                const std::vector<std::uint8_t>& bytes);

  private:
    std::vector<NoteAttachment> everyLiveAttachment();
    void markPresent(const std::string& attachmentId);
    void clearMark(const std::string& attachmentId);
    bool noteFailure(const NoteAttachment& attachment);

    std::shared_ptr<CloudKitDatabase> database_;
    std::shared_ptr<NoteAttachmentRepository> attachments_;
    std::filesystem::path attachmentsDirectory_;
    std::string zoneName_;
    std::shared_ptr<AttachmentByteStatusStore> statusStore_;
    std::shared_ptr<NoteAttachmentLocalStateRepository> localState_;
    std::function<bool(const std::filesystem::path&)> fileExists_;
    bool didFullSweep_ = false;
    TembraLogger log_{"sync"};
};

}  // namespace TembraCore
