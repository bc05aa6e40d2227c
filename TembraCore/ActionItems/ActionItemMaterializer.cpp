#include "TembraCore/ActionItems/ActionItemMaterializer.h"

#include "TembraCore/ActionItems/ActionItemTypes.h"
#include "TembraCore/ActionItems/AssigneeResolver.h"
#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

Async::Task<std::int64_t> ActionItemMaterializer::materialize(std::string transcriptionId) const {
    // Off the caller's executor: the reads and writes below block on the account's pool.
    co_await Async::resumeOn(Async::ThreadPool::shared());
    const auto summary = summaries->latestCompletedSummary(transcriptionId);
    if (!summary || !summary->bodyJson)
        throw MaterializationError::noCompletedSummary();
    const auto body = SummaryBodyCodec::decode(*summary->bodyJson);
    if (body.actionItems.empty())
        co_return 0;

    const auto row = transcriptions->fetch(transcriptionId);
    const std::vector<ResolvedAttendee> attendees =
        row ? attendeeResolver.attendees(*row) : std::vector<ResolvedAttendee>{};
    const auto pool = attributionResolver.resolve(transcriptionId).mergedAttendees(attendees);

    std::set<std::string> seen;
    for (const auto& item : actionItems->itemsForTranscription(transcriptionId))
        if (auto key = descriptionKey(item.description))
            seen.insert(std::move(*key));

    ExtractionContext context;
    context.summaryId = summary->id;
    context.transcriptionId = transcriptionId;
    context.classSessionId = row ? row->classSessionId : std::nullopt;

    std::int64_t written = 0;
    for (std::size_t index = 0; index < body.actionItems.size(); ++index) {
        const auto& item = body.actionItems[index];
        const auto key = descriptionKey(item.description);
        if (key && !seen.insert(*key).second)
            continue;
        const auto resolution =
            AssigneeResolver::resolve(item.assigneeName, item.assigneeType, pool);
        SummaryActionItem resolved = item;
        resolved.assigneeType = resolution.assigneeType;
        sink->write(resolved, resolution.personId, static_cast<std::int64_t>(index), context);
        ++written;
    }
    co_return written;
}

}  // namespace TembraCore
