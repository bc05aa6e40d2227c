#include "TembraDesignSystem/Meetings/MeetingsConfirms.h"

#include <optional>
#include <string>
#include <utility>

#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingsScreenState.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/TranscriptImport/DeleteMeetingConfirm.h"

namespace TembraDesignSystem {

namespace meetings_confirms_detail {

using State = std::shared_ptr<MeetingsScreenState>;

UI::View meetingDelete(UI::View content, const MeetingsScreen& screen, const State& state) {
    UI::Binding<std::optional<MeetingDeleteCandidate>> candidate{
        [state] { return state->deleteCandidate(); },
        [state](std::optional<MeetingDeleteCandidate> next) {
            state->setDeleteCandidate(std::move(next));
        }};
    UI::Binding<DeleteActionItemsChoice> choice{
        [state] { return state->deleteChoice(); },
        [state](DeleteActionItemsChoice next) { state->setDeleteChoice(next); }};
    std::weak_ptr<MeetingListModel> weak = screen.model;
    return UI::View(DeleteMeetingConfirmPresentation<MeetingDeleteCandidate>(
        std::move(content), std::move(candidate), std::move(choice),
        [](const MeetingDeleteCandidate& c) { return c.actionItemCount; },
        [weak](const MeetingDeleteCandidate& c, bool keep) {
            if (auto model = weak.lock())
                model->deleteMeeting(c.id, keep);
        }));
}

// The confirm runs before the presentation writes false, so it still finds the pending id.
UI::View itemDelete(UI::View content, const MeetingsScreen& screen, const State& state) {
    UI::Binding<bool> presented{[state] { return state->pendingItemDeleteId().has_value(); },
                                [state](bool shown) {
                                    if (!shown)
                                        state->setPendingItemDeleteId(std::nullopt);
                                }};
    std::weak_ptr<MeetingListModel> weak = screen.model;
    return UI::View(ConfirmPresentation(
        std::move(content), std::move(presented), {"actionItems.delete.confirm.title"},
        {"actionItems.delete.confirm.body"}, {"actionItems.delete.confirm.cta"}, {"common.cancel"},
        TembraButton::Role::dangerSolid, [state, weak] {
            const auto id = state->pendingItemDeleteId();
            auto model = weak.lock();
            if (id && model)
                model->removeActionItem(*id);
        }));
}

UI::View deleteAll(UI::View content, const MeetingsScreen& screen, const State& state) {
    UI::Binding<bool> presented{[state] { return state->deleteAllCandidate().has_value(); },
                                [state](bool shown) {
                                    if (!shown)
                                        state->setDeleteAllCandidate(std::nullopt);
                                }};
    const auto candidate = state->deleteAllCandidate();
    const std::int64_t count = candidate ? candidate->count : 0;
    std::weak_ptr<MeetingListModel> weak = screen.model;
    return UI::View(ConfirmPresentation(
        std::move(content), std::move(presented),
        {"meetings.detail.actionItems.deleteAll.confirm.title"},
        {"meetings.detail.actionItems.deleteAll.confirm.body %lld", {std::to_string(count)}},
        {"meetings.detail.actionItems.deleteAll.confirm.cta"}, {"common.cancel"},
        TembraButton::Role::dangerSolid, [state, weak] {
            auto model = weak.lock();
            if (state->deleteAllCandidate() && model)
                model->removeAllActionItems();
        }));
}

UI::View regenerate(UI::View content, const MeetingsScreen& screen, const State& state) {
    UI::Binding<bool> presented{[state] { return state->regenerateConfirmShown(); },
                                [state](bool shown) { state->setRegenerateConfirmShown(shown); }};
    std::weak_ptr<MeetingListModel> weak = screen.model;
    return UI::View(ConfirmPresentation(
        std::move(content), std::move(presented), {"meetings.detail.regenerate.confirm.title"},
        {"meetings.detail.regenerate.confirm.body"}, {"meetings.detail.regenerate.confirm.cta"},
        {"common.cancel"}, TembraButton::Role::dangerSolid,
        [state, weak, run = screen.onRegenerateSummary] {
            auto model = weak.lock();
            if (!model || !run)
                return;
            const std::optional<std::string> selected = model->selectedId();
            if (selected)
                state->regenerateSummary(*selected, run);
        }));
}

}  // namespace meetings_confirms_detail

UI::View MeetingsConfirms::body(UI::Context&) const {
    using namespace meetings_confirms_detail;
    auto view = meetingDelete(content, screen, state);
    view = itemDelete(std::move(view), screen, state);
    view = deleteAll(std::move(view), screen, state);
    return regenerate(std::move(view), screen, state);
}

}  // namespace TembraDesignSystem
