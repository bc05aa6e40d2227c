#include "TembraDesignSystem/Meetings/MeetingsScreenState.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>
#include <variant>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssigning.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Transcript/TranscriptDetailModel.h"

namespace TembraDesignSystem {

namespace meetings_screen_state_detail {

// Starts a main-actor task nobody waits for or cancels; it reports through the state only.
template <class Make>
void startOnMain(Make make) {
    Async::spawn(Async::MainActor::executor(), std::move(make));
}

}  // namespace meetings_screen_state_detail

std::shared_ptr<MeetingsScreenState> MeetingsScreenState::make(
    std::shared_ptr<MeetingListModel> model, std::shared_ptr<TranscriptReading> transcript) {
    return std::shared_ptr<MeetingsScreenState>(
        new MeetingsScreenState(std::move(model), std::move(transcript)));
}

MeetingsScreenState::MeetingsScreenState(std::shared_ptr<MeetingListModel> model,
                                         std::shared_ptr<TranscriptReading> transcript)
    : model_(std::move(model)), transcript_(std::move(transcript)) {
    auto assigning = std::dynamic_pointer_cast<SpeakerAssigning>(transcript_);
    if (!assigning)
        return;
    std::weak_ptr<MeetingListModel> weak = model_;
    transcriptAssignment_ = std::make_shared<SpeakerAssignmentModel>(
        std::move(assigning), [weak]() -> std::optional<std::string> {
            auto model = weak.lock();
            return model ? model->selectedId() : std::nullopt;
        });
}

void MeetingsScreenState::setListPlacement(UtilityPanelPlacement placement) {
    listPlacement_.set(placement);
    if (placement == UtilityPanelPlacement::docked)
        listOverlayOpen_.set(false);
}

void MeetingsScreenState::closeFind() {
    findOpen_.set(false);
    findFieldFocused_.set(false);
    if (const auto& transcript = transcriptModel_.peek())
        transcript->setQuery("");
}

void MeetingsScreenState::selectionChanged(const std::optional<std::string>& id) {
    if (seg_.peek() == MeetingSegment::transcript)
        seg_.set(MeetingSegment::overview);
    closeFind();
    listOverlayOpen_.set(false);
    composingItem_.set(false);
    const SummaryGenState& gen = summaryGen_.peek();
    const bool keep = gen.kind != SummaryGenState::Kind::idle && id == gen.transcriptionId;
    if (!keep)
        summaryGen_.set(SummaryGenState::idle());
    if (!id || !transcript_) {
        transcriptModel_.set(nullptr);
        return;
    }
    auto transcript = std::make_shared<TranscriptDetailModel>(transcript_, *id);
    transcriptModel_.set(transcript);
    meetings_screen_state_detail::startOnMain([transcript, assignment = transcriptAssignment_] {
        return loadTranscript(transcript, assignment);
    });
}

Async::Task<void> MeetingsScreenState::loadTranscript(
    std::shared_ptr<TranscriptDetailModel> transcript,
    std::shared_ptr<SpeakerAssignmentModel> assignment) {
    co_await transcript->load();
    if (assignment)
        co_await assignment->reload();
}

std::optional<MeetingEscAction> MeetingsScreenState::escAction() const {
    if (glancePersonId_.peek())
        return MeetingEscAction::closePersonGlance;
    if (findOpen_.peek())
        return MeetingEscAction::closeFind;
    if (infoOpen_.peek() && infoPlacement_.peek() == UtilityPanelPlacement::floating)
        return MeetingEscAction::closeInfo;
    if (listOverlayOpen_.peek())
        return MeetingEscAction::closeListOverlay;
    return std::nullopt;
}

void MeetingsScreenState::performEscAction(MeetingEscAction action) {
    switch (action) {
        case MeetingEscAction::closePersonGlance:
            glancePersonId_.set(std::nullopt);
            return;
        case MeetingEscAction::closeFind:
            closeFind();
            return;
        case MeetingEscAction::closeInfo:
            infoOpen_.set(false);
            return;
        case MeetingEscAction::closeListOverlay:
            listOverlayOpen_.set(false);
            return;
    }
}

void MeetingsScreenState::stepSelection(int step) {
    const auto& state = model_->listState();
    if (state.kind != MeetingListModel::ListState::Kind::loaded || state.rows.empty())
        return;
    const auto& rows = state.rows;
    const std::optional<std::string> selected = model_->selectedId();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const MeetingListItem& row) { return row.id == selected; });
    const auto last = static_cast<std::ptrdiff_t>(rows.size()) - 1;
    std::ptrdiff_t target = step < 1 ? last : 0;
    if (found != rows.end())
        target = std::clamp<std::ptrdiff_t>((found - rows.begin()) + step, 0, last);
    const std::string id = rows[static_cast<std::size_t>(target)].id;
    if (id == selected)
        return;
    meetings_screen_state_detail::startOnMain(
        [model = model_, id]() -> Async::Task<void> { co_await model->select(id); });
}

void MeetingsScreenState::generateSummary(std::string transcriptionId, Generate generate) {
    summaryGen_.set(SummaryGenState::generating(transcriptionId));
    meetings_screen_state_detail::startOnMain(
        [self = shared_from_this(), transcriptionId, generate] {
            return runGenerate(self, transcriptionId, generate);
        });
}

Async::Task<void> MeetingsScreenState::runGenerate(std::shared_ptr<MeetingsScreenState> self,
                                                   std::string transcriptionId, Generate generate) {
    const TembraCore::SummaryOutcome outcome = co_await generate(transcriptionId);
    co_await self->applySummaryOutcome(outcome, transcriptionId);
}

void MeetingsScreenState::regenerateSummary(std::string transcriptionId, Regenerate regenerate) {
    summaryGen_.set(SummaryGenState::generating(transcriptionId));
    meetings_screen_state_detail::startOnMain(
        [self = shared_from_this(), transcriptionId, regenerate] {
            return runRegenerate(self, transcriptionId, regenerate);
        });
}

Async::Task<void> MeetingsScreenState::runRegenerate(std::shared_ptr<MeetingsScreenState> self,
                                                     std::string transcriptionId,
                                                     Regenerate regenerate) {
    const std::optional<TembraCore::SummaryOutcome> outcome = co_await regenerate(transcriptionId);
    if (outcome) {
        co_await self->applySummaryOutcome(*outcome, transcriptionId);
        co_return;
    }
    co_await Async::enterMainActor();
    self->summaryGen_.set(SummaryGenState::idle());
}

void MeetingsScreenState::grantConsentAndGenerate(std::string transcriptionId, Grant grant,
                                                  Generate generate) {
    summaryGen_.set(SummaryGenState::generating(transcriptionId));
    meetings_screen_state_detail::startOnMain(
        [self = shared_from_this(), transcriptionId, grant, generate] {
            return runGrantThenGenerate(self, transcriptionId, grant, generate);
        });
}

Async::Task<void> MeetingsScreenState::runGrantThenGenerate(
    std::shared_ptr<MeetingsScreenState> self, std::string transcriptionId, Grant grant,
    Generate generate) {
    const bool granted = co_await grant(transcriptionId);
    co_await Async::enterMainActor();
    if (!granted) {
        // A refusal reads as a failure the user can retry from the summary card.
        self->summaryGen_.set(SummaryGenState::failed(
            transcriptionId, SummaryFailureDisplay(true, false, false, false)));
        co_return;
    }
    co_await runGenerate(self, transcriptionId, generate);
}

Async::Task<void> MeetingsScreenState::applySummaryOutcome(TembraCore::SummaryOutcome outcome,
                                                           std::string transcriptionId) {
    co_await Async::enterMainActor();
    using TembraCore::SummaryOutcome;
    if (const auto* failed = std::get_if<SummaryOutcome::Failed>(&outcome.value)) {
        summaryGen_.set(
            SummaryGenState::failed(transcriptionId, SummaryFailureDisplay(failed->error)));
        co_return;
    }
    if (std::holds_alternative<SummaryOutcome::CapReached>(outcome.value)) {
        summaryGen_.set(SummaryGenState::capReached(transcriptionId));
        co_return;
    }
    // Completed or unavailable: the run is over; the meeting shows its new state if still open.
    summaryGen_.set(SummaryGenState::idle());
    if (model_->selectedId() == transcriptionId)
        co_await model_->reloadDetail();
}

void MeetingsScreenState::requestDelete(std::string meetingId) {
    meetings_screen_state_detail::startOnMain(
        [self = shared_from_this(), meetingId] { return runRequestDelete(self, meetingId); });
}

Async::Task<void> MeetingsScreenState::runRequestDelete(std::shared_ptr<MeetingsScreenState> self,
                                                        std::string meetingId) {
    std::int64_t count = 0;
    try {
        count = co_await self->model_->actionItemCount(meetingId);
    } catch (const std::exception&) {
        // The confirmation still opens; it just offers no choice about the items.
    }
    co_await Async::enterMainActor();
    self->deleteChoice_.set(DeleteActionItemsChoice::keep);
    self->deleteCandidate_.set(MeetingDeleteCandidate{meetingId, count});
}

void MeetingsScreenState::createActionItems(std::string meetingId, Extraction extraction) {
    if (createItemsInFlight_.peek())
        return;
    createItemsInFlight_.set(true);
    meetings_screen_state_detail::startOnMain([self = shared_from_this(), meetingId, extraction] {
        return runExtraction(self, meetingId, extraction);
    });
}

Async::Task<void> MeetingsScreenState::runExtraction(std::shared_ptr<MeetingsScreenState> self,
                                                     std::string meetingId, Extraction extraction) {
    const std::optional<std::int64_t> created =
        co_await self->model_->createActionItems(meetingId, extraction);
    co_await Async::enterMainActor();
    self->createItemsInFlight_.set(false);
    if (created == 0)
        self->createItemsNoneFound_.set(true);
}

}  // namespace TembraDesignSystem
