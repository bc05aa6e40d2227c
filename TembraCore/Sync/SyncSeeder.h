#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Sync/SyncQueueRepository.h"
#include "TembraCore/Sync/SyncTableRegistry.h"
#include "TembraCore/Sync/SyncZoneStateRepository.h"

namespace TembraCore {

// Fills the outbox with what a new or replaced zone lacks: every row whose id the zone does not
// hold, every row with a change still queued, and an asset upload for every live attachment whose
// file is on disk; then records the lineage it seeded against. Talks to no cloud database.
class SyncSeeder {
  public:
    static constexpr std::int64_t pageSize = 500;  // rows per table or attachment page

    SyncSeeder(SyncTableRegistry registry, std::shared_ptr<SyncQueueRepository> queue,
               std::shared_ptr<SyncZoneStateRepository> zoneState,
               std::shared_ptr<NoteAttachmentRepository> attachments,
               std::filesystem::path attachmentsDirectory,
               std::function<std::int64_t()> now);  // milliseconds since 1970

    // `zoneRecordNames` is the census of a full pull of the zone. Returns the outbox rows written.
    // Every failure is thrown unchanged; entries written before it stay, and a later seed replaces
    // them, since each queued row replaces the queued rows of its kind.
    Async::Task<std::int64_t> seed(std::set<std::string> zoneRecordNames, std::string lineage);

  private:
    SyncTableRegistry registry_;
    std::shared_ptr<SyncQueueRepository> queue_;
    std::shared_ptr<SyncZoneStateRepository> zoneState_;
    std::shared_ptr<NoteAttachmentRepository> attachments_;
    std::filesystem::path attachmentsDirectory_;
    std::function<std::int64_t()> now_;
    TembraLogger log_{"sync"};
};

}  // namespace TembraCore
