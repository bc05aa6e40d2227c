#include "TembraCore/ActionItems/ActionItemTypes.h"

namespace TembraCore {

std::optional<ActionItemTombstoneSource> tombstoneSourceFromRawValue(
    const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    for (const auto source : allActionItemTombstoneSources)
        if (rawValue(source) == *text)
            return source;
    return std::nullopt;
}

TrashRowProvenance trashRowProvenance(std::optional<ActionItemTombstoneSource> tombstone,
                                      std::optional<std::int64_t> itemDeletedAtMs,
                                      std::optional<std::int64_t> parentDeletedAtMs) {
    if (tombstone) {
        switch (*tombstone) {
            case ActionItemTombstoneSource::user:
                return TrashRowProvenance::userDeleted;
            case ActionItemTombstoneSource::meetingDelete:
            case ActionItemTombstoneSource::retention:
                return TrashRowProvenance::meetingRemoved;
            case ActionItemTombstoneSource::regeneration:
                return TrashRowProvenance::machineReplaced;
        }
    }
    if (itemDeletedAtMs && parentDeletedAtMs && *itemDeletedAtMs == *parentDeletedAtMs)
        return TrashRowProvenance::meetingRemoved;
    return TrashRowProvenance::userDeleted;
}

const TrashedItemsPage& TrashedItemsPage::empty() {
    static const TrashedItemsPage page;
    return page;
}

}  // namespace TembraCore
