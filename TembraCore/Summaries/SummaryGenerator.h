#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/MeetingAttendeeResolver.h"
#include "TembraCore/Summaries/Providers/PersonAttributionMap.h"
#include "TembraCore/Summaries/SummaryGate.h"
#include "TembraCore/Summaries/SummaryPorts.h"
#include "TembraCore/Transcription/SpeakerAttributionResolver.h"

namespace TembraCore {

class ActionItemRepository;
class SummaryRepository;
class TranscriptSegmentRepository;
class TranscriptionRepository;
struct TranscriptSegment;

// Turns one stored recording into a stored summary and hands its action items to the extraction
// sink: gate, labelled and scrubbed lines, route, spend plan and reservation, single-pass or
// map-reduce summarisation, finalisation, extraction and the "summary generated" notice. Runs
// interleave while one awaits the model; two runs for one recording each make their own row (the
// regeneration service keeps those apart). Failures come back as outcomes, never as throws.
class SummaryGenerator final : public SummaryGenerating, public Async::Actor {
  public:
    // Whether extraction is switched off for a calendar series, by its iCalendar UID.
    using ExtractionSuppression = std::function<Async::Task<bool>(std::string icalUid)>;

    // What the plan books before the first model call.
    struct SpendPlan {
        std::int64_t promptTokens = 0;
        std::int64_t outputCap = 1;  // tokens, at least 1
        std::int64_t projectedOutputTokens = 0;
        bool expectsMapReduce = false;

        bool operator==(const SpendPlan&) const = default;
    };

    // Without a sink, items go to the action-item store with the default centre's notifier.
    SummaryGenerator(std::shared_ptr<SummaryRepository> summaries,
                     std::shared_ptr<ActionItemRepository> actionItems,
                     std::shared_ptr<TranscriptSegmentRepository> segments,
                     std::shared_ptr<TranscriptionRepository> transcriptions,
                     MeetingAttendeeResolver attendeeResolver,
                     SpeakerAttributionResolver attributionResolver, SummaryGate gate,
                     std::shared_ptr<SummaryBackend> backend,
                     std::shared_ptr<SummaryNotifying> notifier,
                     std::shared_ptr<ExtractionSink> extractionSink,
                     ExtractionSuppression extractionSuppressed, std::function<std::int64_t()> now,
                     std::function<std::string()> displayTimeZone);

    // The generator must outlive the task.
    Async::Task<SummaryOutcome> generate(std::string transcriptionId) override;

    // The prices' view of the work: how many tokens go in, the output cap the whole transcript
    // leaves and whether the run will likely need map-reduce.
    static SpendPlan planSpend(const ModelPricing& limits, std::int64_t promptTokens);
    // One labelled line per segment with text: "You: " for the microphone, the attributed
    // person's label or "Speaker <n>" for a diarized voice, "Others" for the rest.
    static std::vector<std::string> transcriptLines(const std::vector<TranscriptSegment>& segments,
                                                    const PersonAttributionMap& attributions);

  private:
    struct GenerationPlan;

    Async::Task<SummaryOutcome> generateOrThrow(std::string transcriptionId);
    Async::Task<void> runPlan(const GenerationPlan& plan, std::string summaryId);
    void extract(const SummaryBody& body, const ExtractionContext& context,
                 const std::vector<ResolvedAttendee>& pool);

    std::shared_ptr<SummaryRepository> summaries_;
    std::shared_ptr<TranscriptSegmentRepository> segments_;
    std::shared_ptr<TranscriptionRepository> transcriptions_;
    MeetingAttendeeResolver attendeeResolver_;
    SpeakerAttributionResolver attributionResolver_;
    SummaryGate gate_;
    std::shared_ptr<SummaryBackend> backend_;
    std::shared_ptr<SummaryNotifying> notifier_;
    std::shared_ptr<ExtractionSink> extractionSink_;
    ExtractionSuppression extractionSuppressed_;
    std::function<std::int64_t()> now_;             // milliseconds since 1970
    std::function<std::string()> displayTimeZone_;  // a zone identifier
    TembraLogger log_{"summary"};
};

}  // namespace TembraCore
