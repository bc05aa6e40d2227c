#include "TembraDesignSystem/Meetings/MeetingDetail.h"

#include <algorithm>

namespace TembraDesignSystem {

MeetingDetail MeetingDetail::withTitle(std::string newTitle) const {
    MeetingDetail copy = *this;
    copy.title = std::move(newTitle);
    return copy;
}

MeetingDetail MeetingDetail::replacingActionItems(std::vector<MeetingActionItemRow> items) const {
    MeetingDetail copy = *this;
    copy.actionItems = std::move(items);
    return copy;
}

MeetingDetail MeetingDetail::settingItemCompleted(const std::string& itemId, bool completed) const {
    const auto found =
        std::find_if(actionItems.begin(), actionItems.end(),
                     [&](const MeetingActionItemRow& row) { return row.id == itemId; });
    if (found == actionItems.end() || found->isCompleted == completed) {
        return *this;
    }
    auto items = actionItems;
    items[static_cast<std::size_t>(found - actionItems.begin())].isCompleted = completed;
    return replacingActionItems(std::move(items));
}

MeetingDetail MeetingDetail::settingItemDue(const std::string& itemId,
                                            std::optional<std::int64_t> dueDateMs,
                                            std::optional<std::string> dueText,
                                            DueTone dueTone) const {
    const auto found =
        std::find_if(actionItems.begin(), actionItems.end(),
                     [&](const MeetingActionItemRow& row) { return row.id == itemId; });
    if (found == actionItems.end()) {
        return *this;
    }
    auto changed = found->withDue(dueDateMs, std::move(dueText), dueTone);
    if (changed == *found) {
        return *this;
    }
    auto items = actionItems;
    items[static_cast<std::size_t>(found - actionItems.begin())] = std::move(changed);
    return replacingActionItems(std::move(items));
}

MeetingDetail MeetingDetail::removingItem(const std::string& itemId) const {
    if (!hasItem(itemId)) {
        return *this;
    }
    auto items = actionItems;
    std::erase_if(items, [&](const MeetingActionItemRow& row) { return row.id == itemId; });
    return replacingActionItems(std::move(items));
}

MeetingDetail MeetingDetail::removingAllItems() const {
    return replacingActionItems({});
}

bool MeetingDetail::hasItem(const std::string& itemId) const {
    return std::any_of(actionItems.begin(), actionItems.end(),
                       [&](const MeetingActionItemRow& row) { return row.id == itemId; });
}

std::string MeetingStatusWord::label(MeetingListStatus status) {
    return TembraDesignSystem::label(status);
}

std::optional<std::string> MeetingOriginWords::key(
    TembraCore::TranscriptionOrigin origin, std::optional<TembraCore::ImportSource> importSource) {
    if (origin == TembraCore::TranscriptionOrigin::recorded) {
        return std::nullopt;
    }
    if (importSource == TembraCore::ImportSource::teams) {
        return "meetings.detail.importedFrom.teams";
    }
    return "meetings.detail.imported";
}

}  // namespace TembraDesignSystem
