#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Summaries/MeetingAttendeeResolver.h"
#include "TembraCore/Summaries/SummaryPorts.h"
#include "TembraCore/Transcription/SpeakerAttributionResolver.h"

namespace TembraCore {

class ActionItemRepository;
class SummaryRepository;
class TranscriptionRepository;

// The recording has no live completed summary, or that summary has no body.
class MaterializationError : public std::exception {
  public:
    enum class Case { noCompletedSummary };

    static MaterializationError noCompletedSummary() { return MaterializationError(); }

    Case errorCase() const { return Case::noCompletedSummary; }
    const char* what() const noexcept override { return "noCompletedSummary"; }

  private:
    MaterializationError() = default;
};

// Writes the action items of a recording's newest completed summary that the store does not
// hold yet, through the same extraction sink a summary run uses. It never edits, deletes or
// reorders stored items, and an item whose description key is already among the meeting's live
// items is not written again, so a second run writes nothing. Two calls for one recording must
// not run at the same time: the keys are read once, before the first write.
struct ActionItemMaterializer {
    std::shared_ptr<SummaryRepository> summaries;
    std::shared_ptr<ActionItemRepository> actionItems;
    std::shared_ptr<TranscriptionRepository> transcriptions;
    MeetingAttendeeResolver attendeeResolver;
    SpeakerAttributionResolver attributionResolver;
    std::shared_ptr<ExtractionSink> sink;

    // The number of items handed to the sink. Throws MaterializationError, TembraDatabaseError
    // for a failed read, SummaryBodyDecodingError, or the resolver's or the sink's own error
    // (items written before a sink failure stay). The materializer must outlive the task.
    Async::Task<std::int64_t> materialize(std::string transcriptionId) const;
};

}  // namespace TembraCore
