#include "TembraCore/Summaries/SummaryGenerator.h"

#include <algorithm>

#include "TembraCore/ActionItems/ActionItemExtractionSink.h"
#include "TembraCore/ActionItems/AssigneeResolver.h"
#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/MapReduceSummarizer.h"
#include "TembraCore/Summaries/Providers/PIIScrubber.h"

namespace TembraCore {

namespace summary_generator_detail {

// Kept free in the context window for the instructions around the transcript, in tokens.
constexpr std::int64_t promptMarginTokens = 1500;

std::shared_ptr<ExtractionSink> defaultSink(std::shared_ptr<ActionItemRepository> actionItems) {
    auto notifier =
        std::make_shared<DefaultActionItemNotifier>(NotificationCenter::defaultCenter());
    return std::make_shared<ActionItemExtractionSink>(std::move(actionItems), std::move(notifier));
}

}  // namespace summary_generator_detail

struct SummaryGenerator::GenerationPlan {
    std::string transcriptionId;
    SummaryRoute route;
    std::vector<std::string> scrubbedLines;
    std::int64_t redactionTotal = 0;
    std::vector<std::int64_t> lineEstimates;  // tokens, one per scrubbed line
    PersonAttributionMap attributionMap;
    SummarySpendBudget budget;
    std::int64_t outputCap = 1;  // tokens, for pricing only
};

SummaryGenerator::SummaryGenerator(
    std::shared_ptr<SummaryRepository> summaries, std::shared_ptr<ActionItemRepository> actionItems,
    std::shared_ptr<TranscriptSegmentRepository> segments,
    std::shared_ptr<TranscriptionRepository> transcriptions,
    MeetingAttendeeResolver attendeeResolver, SpeakerAttributionResolver attributionResolver,
    SummaryGate gate, std::shared_ptr<SummaryBackend> backend,
    std::shared_ptr<SummaryNotifying> notifier, std::shared_ptr<ExtractionSink> extractionSink,
    ExtractionSuppression extractionSuppressed, std::function<std::int64_t()> now,
    std::function<std::string()> displayTimeZone)
    : summaries_(std::move(summaries)),
      segments_(std::move(segments)),
      transcriptions_(std::move(transcriptions)),
      attendeeResolver_(std::move(attendeeResolver)),
      attributionResolver_(std::move(attributionResolver)),
      gate_(std::move(gate)),
      backend_(std::move(backend)),
      notifier_(std::move(notifier)),
      extractionSink_(extractionSink
                          ? std::move(extractionSink)
                          : summary_generator_detail::defaultSink(std::move(actionItems))),
      extractionSuppressed_(std::move(extractionSuppressed)),
      now_(std::move(now)),
      displayTimeZone_(std::move(displayTimeZone)) {}

SummaryGenerator::SpendPlan SummaryGenerator::planSpend(const ModelPricing& limits,
                                                        std::int64_t promptTokens) {
    using summary_generator_detail::promptMarginTokens;
    SpendPlan plan;
    plan.promptTokens = promptTokens;
    const std::int64_t room = limits.contextWindow - promptTokens - promptMarginTokens;
    plan.outputCap = std::max<std::int64_t>(std::min(room, limits.maxOutputTokens), 1);
    const std::int64_t inputBudget =
        std::max<std::int64_t>(limits.effectiveInputBudget - promptMarginTokens, 1);
    plan.expectsMapReduce = promptTokens > inputBudget || plan.outputCap < promptTokens / 4;
    plan.projectedOutputTokens = plan.expectsMapReduce ? 2 * plan.outputCap : plan.outputCap;
    return plan;
}

std::vector<std::string> SummaryGenerator::transcriptLines(
    const std::vector<TranscriptSegment>& segments, const PersonAttributionMap& attributions) {
    std::vector<std::optional<std::string>> speakerIds;
    speakerIds.reserve(segments.size());
    for (const auto& segment : segments)
        speakerIds.push_back(segment.subSpeakerId);
    const auto numbers = subSpeakerNumbers(speakerIds);

    std::vector<std::string> lines;
    lines.reserve(segments.size());
    for (const auto& segment : segments) {
        if (!segment.text)
            continue;
        auto text = trimmingWhitespaceAndNewlines(*segment.text);
        if (text.empty())
            continue;
        if (segment.speaker == "mic") {
            lines.push_back("You: " + text);
            continue;
        }
        const auto label = attributions.label(segment.subSpeakerId, numbers);
        lines.push_back(label.value_or("Others") + ": " + text);
    }
    return lines;
}

Async::Task<SummaryOutcome> SummaryGenerator::generate(std::string transcriptionId) {
    co_await enter();
    std::optional<SummaryGenerationError> failure;
    try {
        SummaryOutcome outcome = co_await generateOrThrow(transcriptionId);
        co_return outcome;
    } catch (const SummaryGenerationError& error) {
        failure = error;
    } catch (...) {
        log_.warn("summary.error.unexpected");
        co_return SummaryOutcome::failed({SummaryError::Cause::unknown, true});
    }
    log_.warn(failure->logDescription());
    co_return failure->outcome();
}

Async::Task<SummaryOutcome> SummaryGenerator::generateOrThrow(std::string transcriptionId) {
    const auto decision = co_await gate_.evaluate(transcriptionId);
    if (decision != SummaryGate::Decision::eligible) {
        log_.debug("summary gate: " + std::string(caseName(decision)));
        co_return unavailabilityError(decision)->outcome();
    }

    const auto segments = segments_->segments(transcriptionId);
    GenerationPlan plan;
    plan.transcriptionId = transcriptionId;
    plan.attributionMap = attributionResolver_.resolve(transcriptionId);
    const auto lines = transcriptLines(segments, plan.attributionMap);
    if (lines.empty()) {
        log_.debug("summary: no segments to summarize");
        co_return SummaryGenerationError::emptyResult().outcome();
    }

    std::int64_t promptTokens = 0;
    plan.scrubbedLines.reserve(lines.size());
    plan.lineEstimates.reserve(lines.size());
    for (const auto& line : lines) {
        auto scrubbed = PIIScrubber::scrub(line);
        plan.redactionTotal += scrubbed.report.total();
        plan.lineEstimates.push_back(TokenEstimator::estimateTokens(scrubbed.text));
        promptTokens += plan.lineEstimates.back();
        plan.scrubbedLines.push_back(std::move(scrubbed.text));
    }

    auto route = co_await backend_->makeRoute();
    if (!route)
        co_return SummaryOutcome::unavailable(UnavailableReason::noKey);
    plan.route = std::move(*route);
    const auto spend = planSpend(plan.route.limits, promptTokens);
    plan.outputCap = spend.outputCap;
    plan.budget = plan.route.meter->budget(spend.promptTokens, spend.projectedOutputTokens);

    const auto reservation =
        summaries_->reserveSpend(transcriptionId, plan.route.model, plan.route.provider,
                                 plan.budget.estimateUsd, plan.budget.dailyCapUsd, now_());
    bool failed = false;
    bool failedWithGenerationError = false;
    std::optional<SummaryGenerationError> generationError;
    std::optional<Transcription> live;
    try {
        co_await runPlan(plan, reservation.summaryId);
        live = transcriptions_->fetch(transcriptionId);
    } catch (const SummaryGenerationError& error) {
        failed = true;
        failedWithGenerationError = true;
        generationError = error;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        try {
            summaries_->softDelete(reservation.summaryId);
        } catch (...) {
            // The row stays pending and the next launch's sweep releases it.
        }
        if (failedWithGenerationError)
            throw *generationError;
        throw SummaryGenerationError::persistenceFailed();
    }

    if (!live)
        log_.debug("summary completed for a trashed meeting id=" + reservation.summaryId +
                   "; no review");
    else
        notifier_->summaryGenerated(transcriptionId, reservation.summaryId);
    co_return SummaryOutcome::completed(transcriptionId);
}

Async::Task<void> SummaryGenerator::runPlan(const GenerationPlan& plan, std::string summaryId) {
    const auto live = transcriptions_->fetch(plan.transcriptionId);
    const std::vector<ResolvedAttendee> attendees =
        live ? attendeeResolver_.attendees(*live) : std::vector<ResolvedAttendee>{};
    const auto pool = plan.attributionMap.mergedAttendees(attendees);
    const auto register_ = live && live->classSessionId ? SummaryPromptRegister::lecture
                                                        : SummaryPromptRegister::meeting;
    std::optional<CaptureOccurrence> occurrence;
    if (live && live->startedAtMs)
        occurrence = CaptureOccurrence{*live->startedAtMs, displayTimeZone_()};

    // Each call's output cap is sized by the summariser from what that call sends, within the
    // route's ceiling; the plan's whole-transcript cap only prices the run.
    const MapReduceSummarizer summarizer(
        plan.route.service, plan.route.model, plan.route.limits.maxOutputTokens,
        plan.route.limits.contextWindow, plan.route.limits.effectiveInputBudget, register_);
    const auto output =
        co_await summarizer.summarize(plan.scrubbedLines, pool, occurrence, plan.lineEstimates);

    const auto row = transcriptions_->fetchIncludingDeleted(plan.transcriptionId);
    const std::optional<std::int64_t> trashedAtMs = row ? row->deletedAt : std::nullopt;
    SummaryFinalization finalization;
    finalization.id = summaryId;
    finalization.bodyJson = SummaryBodyCodec::encode(output.body);
    finalization.actualCostUsd = plan.route.meter->costUsd(output.usage());
    finalization.promptTokens = output.promptTokens;
    finalization.completionTokens = output.completionTokens;
    finalization.mode = std::string(rawValue(output.mode));
    finalization.redactionCount = plan.redactionTotal;
    finalization.attempt = 1;
    summaries_->finalizeSpend(finalization);

    if (live && live->icalUid) {
        bool suppressed = false;
        try {
            auto read = extractionSuppressed_(*live->icalUid);
            suppressed = co_await std::move(read);
        } catch (...) {
            log_.warn("summary suppression read failed; extracting");
        }
        if (suppressed) {
            log_.debug("summary extraction suppressed id=" + summaryId);
            co_return;
        }
    }

    ExtractionContext context;
    context.summaryId = summaryId;
    context.transcriptionId = plan.transcriptionId;
    context.classSessionId = live ? live->classSessionId : std::nullopt;
    context.trashedAtMs = trashedAtMs;
    extract(output.body, context, pool);
    log_.debug("summary completed id=" + summaryId + " mode=" + std::string(rawValue(output.mode)) +
               " redactions=" + std::to_string(plan.redactionTotal));
}

void SummaryGenerator::extract(const SummaryBody& body, const ExtractionContext& context,
                               const std::vector<ResolvedAttendee>& pool) {
    auto seen = extractionSink_->existingKeys(context);
    for (std::size_t index = 0; index < body.actionItems.size(); ++index) {
        const auto& item = body.actionItems[index];
        const auto key = descriptionKey(item.description);
        if (key && !seen.insert(*key).second)
            continue;
        const auto resolution =
            AssigneeResolver::resolve(item.assigneeName, item.assigneeType, pool);
        SummaryActionItem resolved = item;
        resolved.assigneeType = resolution.assigneeType;
        extractionSink_->write(resolved, resolution.personId, static_cast<std::int64_t>(index),
                               context);
    }
}

}  // namespace TembraCore
