// Deleting a meeting and dating an action item: both change the list or the detail at once and
// write through the port in the background.

#include <algorithm>

#include "Platform/Async/Actor.h"
#include "TembraCore/ActionItems/ActionItemBuckets.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Wording/ActionItemChips.h"

namespace TembraDesignSystem {

void MeetingListModel::deleteMeeting(std::optional<std::string> id, bool keepActionItems) {
    if (!id) {
        const DetailState& state = detailState_.peek();
        if (!state.isLoaded()) {
            return;
        }
        id = state.detail->id;
    }
    ListState listSnapshot = listState_.peek();
    DetailState detailSnapshot = detailState_.peek();
    removeMeetingLocally(*id);
    pendingWrites_.begin();
    Async::spawn(Async::MainActor::executor(),
                 [weak = weak_from_this(), reader = reader_, id = *id, keepActionItems,
                  listSnapshot = std::move(listSnapshot),
                  detailSnapshot = std::move(detailSnapshot), epoch = selectionEpoch_] {
                     return runDelete(weak, reader, id, keepActionItems, listSnapshot,
                                      detailSnapshot, epoch);
                 });
}

void MeetingListModel::removeMeetingLocally(const std::string& id) {
    const ListState& state = listState_.peek();
    if (state.kind == ListState::Kind::loaded) {
        auto rows = state.rows;
        const auto removed =
            std::erase_if(rows, [&](const MeetingListItem& row) { return row.id == id; });
        if (removed > 0) {
            setListState(ListState::loaded(std::move(rows)));
        }
    }
    if (selectedId_.peek() == id) {
        selectedId_.set(std::nullopt);
        detailState_.set(DetailState::of(DetailState::Kind::none));
    }
}

void MeetingListModel::restoreDeleted(const ListState& listSnapshot, const std::string& id) {
    if (listSnapshot.kind != ListState::Kind::loaded) {
        return;
    }
    const auto& before = listSnapshot.rows;
    const auto deleted = std::find_if(before.begin(), before.end(),
                                      [&](const MeetingListItem& row) { return row.id == id; });
    if (deleted == before.end()) {
        return;
    }
    const ListState& now = listState_.peek();
    if (now.kind != ListState::Kind::loaded && now.kind != ListState::Kind::empty) {
        // Nothing listed to put it into; the next pass lists it again.
        return;
    }
    auto rows = now.rows;
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const MeetingListItem& row) { return row.id == id; })) {
        return;  // a reload listed it again meanwhile
    }
    // Back before the first row that followed it then and is still listed, else at the end.
    auto at = rows.end();
    for (auto next = deleted + 1; next != before.end() && at == rows.end(); ++next) {
        at = std::find_if(rows.begin(), rows.end(),
                          [&](const MeetingListItem& row) { return row.id == next->id; });
    }
    rows.insert(at, *deleted);
    setListState(ListState::loaded(std::move(rows)));
}

Async::Task<void> MeetingListModel::runDelete(std::weak_ptr<MeetingListModel> weak,
                                              std::shared_ptr<MeetingReading> reader,
                                              std::string id, bool keepActionItems,
                                              ListState listSnapshot, DetailState detailSnapshot,
                                              std::uint64_t selectionEpoch) {
    bool failed = false;
    try {
        co_await reader->deleteMeeting(id, keepActionItems);
    } catch (...) {
        failed = true;
    }
    co_await Async::enterMainActor();
    const auto model = weak.lock();
    if (!model) {
        co_return;
    }
    if (failed) {
        model->restoreDeleted(listSnapshot, id);
        // The detail and selection come back only for a user who has chosen nothing since.
        const bool untouched =
            model->selectionEpoch_ == selectionEpoch && !model->selectedId_.peek();
        if (untouched && detailSnapshot.isLoaded() && detailSnapshot.detail->id == id) {
            model->detailState_.set(detailSnapshot);
            model->selectedId_.set(detailSnapshot.detail->id);
        }
        model->editError_.set(
            MeetingEditNotice::failure(MeetingEditNotice::Kind::save, "meetings.delete.failed"));
    }
    model->pendingWrites_.end();
}

void MeetingListModel::setDueDate(const std::string& itemId,
                                  std::optional<std::int64_t> dueDateMs) {
    const DetailState& state = detailState_.peek();
    if (!state.isLoaded()) {
        return;
    }
    const auto& items = state.detail->actionItems;
    const auto item =
        std::find_if(items.begin(), items.end(),
                     [&](const MeetingActionItemRow& row) { return row.id == itemId; });
    if (item == items.end()) {
        return;
    }
    const std::int64_t nowMs = now_();
    const LocalizedCalendar calendar =
        pinnedCalendar_ ? *pinnedCalendar_ : CachedCalendar::current();
    const auto bucket =
        TembraCore::urgencyBucket(dueDateMs, std::nullopt, nowMs, calendar.calendar);
    const ActionDueDress dress =
        ActionDueDress::make(dueDateMs, item->isCompleted, bucket, nowMs, calendar);
    std::optional<std::string> dateText = ActionItemDueDisplay::dateText(dueDateMs, calendar);
    Rollback rollback{state.detail->id, *state.detail, std::nullopt, MeetingEditNotice::Kind::save,
                      "meetings.actionItem.due.failed"};
    detailState_.set(DetailState::loaded(
        state.detail->settingItemDue(itemId, dueDateMs, dress.text, dress.tone)));
    startEdit(
        [reader = reader_, itemId, dueDateMs, dateText = std::move(dateText)] {
            return reader->setActionItemDue(itemId, dueDateMs, dateText);
        },
        std::move(rollback));
}

}  // namespace TembraDesignSystem
