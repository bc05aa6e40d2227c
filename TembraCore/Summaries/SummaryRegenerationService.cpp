#include "TembraCore/Summaries/SummaryRegenerationService.h"

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

SummaryRegenerationService::SummaryRegenerationService(
    std::shared_ptr<SummaryGenerating> generator, std::shared_ptr<SummaryRepository> summaries,
    std::shared_ptr<ActionItemRepository> actionItems,
    std::shared_ptr<TranscriptionRepository> transcriptions,
    MeetingAttendeeResolver attendeeResolver, SpeakerAttributionResolver attributionResolver,
    std::shared_ptr<const ActionItemNotifying> notifier)
    : generator_(std::move(generator)),
      summaries_(std::move(summaries)),
      actionItems_(std::move(actionItems)),
      transcriptions_(std::move(transcriptions)),
      attendeeResolver_(std::move(attendeeResolver)),
      attributionResolver_(std::move(attributionResolver)),
      notifier_(notifier ? std::move(notifier)
                         : std::make_shared<DefaultActionItemNotifier>(
                               NotificationCenter::defaultCenter())) {}

Async::Task<std::optional<SummaryOutcome>> SummaryRegenerationService::regenerate(
    std::string transcriptionId) {
    co_await enter();
    if (!inFlight_.insert(transcriptionId).second)
        co_return std::nullopt;
    auto run = generator_->generate(transcriptionId);
    SummaryOutcome outcome = co_await std::move(run);
    // The generator may hand back on its own executor; the in-flight set is ours alone.
    co_await enter();
    if (std::holds_alternative<SummaryOutcome::Completed>(outcome.value)) {
        try {
            const auto latest = summaries_->latestCompletedSummary(transcriptionId);
            if (latest) {
                const auto counts =
                    actionItems_->reconcileAfterRegeneration(transcriptionId, latest->id);
                log_.info("summary regenerated relinked=" + std::to_string(counts.relinked) +
                          " superseded=" + std::to_string(counts.superseded) +
                          " deduped=" + std::to_string(counts.deduped));
            }
        } catch (const std::exception& error) {
            log_.error(std::string("summary regeneration reconcile failed: ") + error.what());
        } catch (...) {
            log_.error("summary regeneration reconcile failed: unknown error");
        }
    }
    inFlight_.erase(transcriptionId);
    co_return outcome;
}

std::vector<ResolvedAttendee> SummaryRegenerationService::pool(
    const std::string& transcriptionId) const {
    const auto attributions = attributionResolver_.resolve(transcriptionId);
    const auto live = transcriptions_->fetch(transcriptionId);
    const std::vector<ResolvedAttendee> attendees =
        live ? attendeeResolver_.attendees(*live) : std::vector<ResolvedAttendee>{};
    return attributions.mergedAttendees(attendees);
}

Async::Task<std::vector<ResolvedAttendee>> SummaryRegenerationService::assigneePool(
    std::string transcriptionId) {
    co_await enter();
    co_return pool(transcriptionId);
}

bool SummaryRegenerationService::relink(const std::string& itemId,
                                        const AssigneeResolution& resolution) {
    return actionItems_->write(MutationOp::update, [&](SQLite::Connection& db) {
        const auto row =
            db.fetchOne("SELECT * FROM action_items WHERE id = ? AND deleted_at IS NULL", {itemId});
        if (!row)
            return false;
        auto item = ActionItem::fromRow(*row);
        // The user may have edited the item since it was listed: their choice stands.
        if (item.userModifiedAtMs || item.personId == resolution.personId)
            return false;
        item.personId = resolution.personId;
        item.assigneeType = std::string(rawValue(resolution.assigneeType));
        actionItems_->persist(item, db);
        return true;
    });
}

Async::Task<void> SummaryRegenerationService::reattribute(std::string transcriptionId) {
    co_await enter();
    const auto candidates = pool(transcriptionId);
    if (candidates.empty())
        co_return;
    std::int64_t updated = 0;
    for (const auto& item : actionItems_->itemsForTranscription(transcriptionId)) {
        if (item.userModifiedAtMs || !item.assigneeName)
            continue;
        const auto name = trimmingWhitespaceAndNewlines(*item.assigneeName);
        if (name.empty())
            continue;
        const auto resolution = AssigneeResolver::resolve(name, AssigneeType::speaker, candidates);
        if (!resolution.personId || item.personId == resolution.personId)
            continue;
        if (!relink(item.id, resolution))
            continue;
        notifier_->actionItemsChanged(actionItems_->pendingCount());
        ++updated;
    }
    if (updated > 0)
        log_.info("summary reattribute updated=" + std::to_string(updated));
}

}  // namespace TembraCore
