#include "TembraCore/ActionItems/ActionItemExtractionSink.h"

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Repositories/ActionItemRepository.h"

namespace TembraCore {

void ActionItemExtractionSink::write(const SummaryActionItem& item,
                                     const std::optional<std::string>& personId,
                                     std::int64_t displayOrder, const ExtractionContext& context) {
    // The due text stays in the summary body, found again by the row's display order.
    actionItems_->insertExtracted(context.summaryId, context.transcriptionId, item, personId,
                                  displayOrder, context.trashedAtMs, *notifier_);
}

std::set<std::string> ActionItemExtractionSink::existingKeys(const ExtractionContext& context) {
    std::set<std::string> keys;
    for (const auto& item : actionItems_->itemsForTranscription(context.transcriptionId))
        if (!item.summaryId)
            if (auto key = descriptionKey(item.description))
                keys.insert(std::move(*key));
    return keys;
}

}  // namespace TembraCore
