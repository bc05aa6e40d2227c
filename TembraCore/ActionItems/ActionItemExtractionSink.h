#pragma once

#include <memory>

#include "TembraCore/ActionItems/ActionItemTypes.h"
#include "TembraCore/Summaries/SummaryPorts.h"

namespace TembraCore {

class ActionItemNotifying;
class ActionItemRepository;

// Stores the extracted items of a summary as action items, one row per item, each followed by
// the new pending count; an item of a meeting already in the trash is stored already deleted, as
// gone with its meeting. The keys already present are those of the meeting's live hand-made items.
class ActionItemExtractionSink final : public ExtractionSink {
  public:
    ActionItemExtractionSink(std::shared_ptr<ActionItemRepository> actionItems,
                             std::shared_ptr<const ActionItemNotifying> notifier)
        : actionItems_(std::move(actionItems)), notifier_(std::move(notifier)) {}

    void write(const SummaryActionItem& item, const std::optional<std::string>& personId,
               std::int64_t displayOrder, const ExtractionContext& context) override;
    std::set<std::string> existingKeys(const ExtractionContext& context) override;

  private:
    std::shared_ptr<ActionItemRepository> actionItems_;
    std::shared_ptr<const ActionItemNotifying> notifier_;
};

}  // namespace TembraCore
