#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/ActionItems/AssigneeResolver.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/MeetingAttendeeResolver.h"
#include "TembraCore/Summaries/SummaryPorts.h"
#include "TembraCore/Transcription/SpeakerAttributionResolver.h"

namespace TembraCore {

class ActionItemNotifying;
class ActionItemRepository;
class SummaryRepository;
class TranscriptionRepository;

// The requests that come after a summary exists: a new summary of a recording, at most one at a
// time per recording, followed by the reconcile of its action items; and re-resolving the
// assignees of untouched extracted items once the recording's voices have been named.
class SummaryRegenerationService final : public Async::Actor {
  public:
    // Without a notifier, changes are told on the process's default centre.
    SummaryRegenerationService(std::shared_ptr<SummaryGenerating> generator,
                               std::shared_ptr<SummaryRepository> summaries,
                               std::shared_ptr<ActionItemRepository> actionItems,
                               std::shared_ptr<TranscriptionRepository> transcriptions,
                               MeetingAttendeeResolver attendeeResolver,
                               SpeakerAttributionResolver attributionResolver,
                               std::shared_ptr<const ActionItemNotifying> notifier = nullptr);

    // Nothing when a regeneration of the recording is already running. A failed reconcile is
    // logged; the new summary stays. The service must outlive the task.
    Async::Task<std::optional<SummaryOutcome>> regenerate(std::string transcriptionId);
    // Stops at the first failing read or write and throws it; items updated before stay updated.
    Async::Task<void> reattribute(std::string transcriptionId);
    // The meeting's attendees, then the people its voices were attributed to.
    Async::Task<std::vector<ResolvedAttendee>> assigneePool(std::string transcriptionId);

  private:
    std::vector<ResolvedAttendee> pool(const std::string& transcriptionId) const;
    // In one write: links the live, still untouched item to the person; false when it changed
    // nothing.
    bool relink(const std::string& itemId, const AssigneeResolution& resolution);

    std::shared_ptr<SummaryGenerating> generator_;
    std::shared_ptr<SummaryRepository> summaries_;
    std::shared_ptr<ActionItemRepository> actionItems_;
    std::shared_ptr<TranscriptionRepository> transcriptions_;
    MeetingAttendeeResolver attendeeResolver_;
    SpeakerAttributionResolver attributionResolver_;
    std::shared_ptr<const ActionItemNotifying> notifier_;
    TembraLogger log_{"summary"};
    std::set<std::string> inFlight_;  // recording ids; touched only on the actor
};

}  // namespace TembraCore
