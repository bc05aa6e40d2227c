#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/People/MeetingParticipationRecorder.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

// Gives every stand-alone recording (no calendar event, not imported) the user's own
// participation when it lacks one. Run when an account's services are composed; each run reads
// afresh, so a recording skipped after a failed check is tried again next time.
class StandaloneSelfParticipationReconciler {
  public:
    StandaloneSelfParticipationReconciler(
        std::shared_ptr<TranscriptionRepository> transcriptions,
        std::shared_ptr<PersonParticipationRepository> participations,
        MeetingParticipationRecorder recorder);

    // On the main actor: the number of recordings that carry a self participation after this
    // sweep wrote it. Only a failure to list the recordings is thrown.
    Async::Task<std::int64_t> reconcile();

  private:
    // Whether the recording has a self participation; nothing when the check failed (logged).
    Async::Task<std::optional<bool>> checkSelf(std::string transcriptionId);

    std::shared_ptr<TranscriptionRepository> transcriptions_;
    std::shared_ptr<PersonParticipationRepository> participations_;
    std::shared_ptr<MeetingParticipationRecorder> recorder_;
    TembraLogger log_{"people"};
};

}  // namespace TembraCore
