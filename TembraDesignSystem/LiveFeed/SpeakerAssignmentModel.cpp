#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"

#include <algorithm>
#include <utility>

#include "Platform/Async/Cancellation.h"
#include "Platform/Async/Executor.h"
#include "TembraCore/MeetingFlow/MeetingFlowCoordinator.h"
#include "TembraCore/Repositories/RecordingLifecycle.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraDesignSystem {

namespace speaker_assignment_model_detail {

std::optional<std::string> valueFor(const std::map<std::string, std::string>& map,
                                    const std::optional<std::string>& key) {
    if (!key)
        return std::nullopt;
    const auto found = map.find(*key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

}  // namespace speaker_assignment_model_detail

// The debounced people search, on the main actor; it holds the model weakly.
struct SpeakerSearch {
    static Async::Task<void> run(std::weak_ptr<SpeakerAssignmentModel> weak, Async::Clock& clock,
                                 Async::Clock::Instant deadline) {
        try {
            co_await Async::sleepUntil(clock, deadline);
        } catch (const Async::CancellationError&) {
            co_return;
        }
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        std::shared_ptr<SpeakerAssigning> reader;
        std::string query;
        {
            const auto model = weak.lock();
            if (!model || !model->activeSubSpeakerId.peek())
                co_return;
            reader = model->reader_;
            query = model->query.peek();
        }
        std::vector<TembraCore::Person> found;
        try {
            found = co_await reader->searchPeople(query);
        } catch (const std::exception&) {
            found.clear();
        }
        if (const auto model = weak.lock())
            model->results.assign(std::move(found));
    }
};

SpeakerAssignmentModel::SpeakerAssignmentModel(std::shared_ptr<SpeakerAssigning> reader,
                                               TranscriptionIdSource transcriptionId,
                                               std::optional<std::string> shortlistAbsenceNote,
                                               Async::Clock& clock,
                                               std::chrono::milliseconds searchDebounce)
    : reader_(std::move(reader)),
      transcriptionId_(std::move(transcriptionId)),
      shortlistAbsenceNote_(std::move(shortlistAbsenceNote)),
      clock_(clock),
      searchDebounce_(searchDebounce) {}

std::shared_ptr<SpeakerAssignmentModel> SpeakerAssignmentModel::forMeetingFlow(
    std::shared_ptr<SpeakerAssigning> reader,
    std::weak_ptr<TembraCore::MeetingFlowCoordinator> meetingFlow,
    std::optional<std::string> shortlistAbsenceNote, Async::Clock& clock) {
    auto current = [meetingFlow]() -> std::optional<std::string> {
        const auto coordinator = meetingFlow.lock();
        if (!coordinator)
            return std::nullopt;
        using Kind = TembraCore::MeetingFlowState::Kind;
        const auto& state = coordinator->flowState();
        const bool making = state.is(Kind::recording) || state.is(Kind::paused) ||
                            state.is(Kind::stopping) || state.is(Kind::summarizing);
        const auto session = state.session();
        if (!making || !session)
            return std::nullopt;
        return session->transcriptionId.rawValue;
    };
    return std::make_shared<SpeakerAssignmentModel>(std::move(reader), std::move(current),
                                                    std::move(shortlistAbsenceNote), clock);
}

SpeakerAssignmentModel::~SpeakerAssignmentModel() {
    if (searchTask_)
        searchTask_->cancel();
}

bool SpeakerAssignmentModel::canRemoveName() const {
    return activeSubSpeakerId.get() &&
           speaker_assignment_model_detail::valueFor(assignedLabels.get(), activeSubSpeakerId.get())
               .has_value();
}

bool SpeakerAssignmentModel::offersRemoveName() const {
    return canRemoveName() && scope.get() == AssignmentScope::everywhere;
}

bool SpeakerAssignmentModel::offersBlockScope() const {
    return activeBlockSequences.get().has_value();
}

Async::Task<void> SpeakerAssignmentModel::reload() {
    const std::optional<std::string> current = transcriptionId_();
    loadedTranscriptionId.set(current);
    const auto& offer = undoable.peek();
    if (offer && (!current || offer->transcriptionId != *current))
        undoable.set(std::nullopt);
    if (!current) {
        assignedLabels.set({});
        assignedEmails.set({});
        assignedPersonIds.set({});
        co_return;
    }
    // Three independent reads: one failing empties its own map only.
    std::map<std::string, std::string> labels;
    try {
        labels = co_await reader_->assignedLabels(*current);
    } catch (const std::exception&) {
        labels.clear();
    }
    assignedLabels.set(std::move(labels));
    std::map<std::string, std::string> emails;
    try {
        emails = co_await reader_->assignedEmails(*current);
    } catch (const std::exception&) {
        emails.clear();
    }
    assignedEmails.set(std::move(emails));
    std::map<std::string, std::string> personIds;
    try {
        personIds = co_await reader_->assignedPersonIds(*current);
    } catch (const std::exception&) {
        personIds.clear();
    }
    assignedPersonIds.set(std::move(personIds));
}

Async::Task<void> SpeakerAssignmentModel::reloadIfTranscriptionChanged() {
    if (transcriptionId_() == loadedTranscriptionId.peek())
        co_return;
    co_await reload();
}

Async::Task<void> SpeakerAssignmentModel::beginAssignment(
    std::string subSpeakerId, SpeakerAssignAnchor newAnchor,
    std::optional<std::vector<std::int64_t>> blockSequences) {
    const std::optional<std::string> current = transcriptionId_();
    if (!current)
        co_return;
    failed.set(false);
    setQuery("");
    activeSubSpeakerId.set(std::move(subSpeakerId));
    anchor.set(std::move(newAnchor));
    activeBlockSequences.set(std::move(blockSequences));
    scope.set(AssignmentScope::everywhere);
    std::vector<TembraCore::ResolvedAttendee> shortlist;
    try {
        shortlist = co_await reader_->attendees(*current);
    } catch (const std::exception&) {
        shortlist.clear();
    }
    attendees.set(std::move(shortlist));
    results.assign({});
}

void SpeakerAssignmentModel::endAssignment() {
    activeSubSpeakerId.set(std::nullopt);
    anchor.set(std::nullopt);
    activeBlockSequences.set(std::nullopt);
    scope.set(AssignmentScope::everywhere);
    failed.set(false);
}

void SpeakerAssignmentModel::setQuery(std::string text) {
    if (query.set(std::move(text)))
        scheduleSearch();
}

void SpeakerAssignmentModel::scheduleSearch() {
    if (searchTask_)
        searchTask_->cancel();
    std::weak_ptr<SpeakerAssignmentModel> weak = weak_from_this();
    Async::Clock* clock = &clock_;
    // The debounce counts from the keystroke, not from when the main actor gets to the task.
    const Async::Clock::Instant deadline = clock_.now() + searchDebounce_;
    searchTask_ = Async::spawn(Async::MainActor::executor(), [weak, clock, deadline] {
        return SpeakerSearch::run(weak, *clock, deadline);
    });
}

std::vector<std::string> SpeakerAssignmentModel::everywhereSubSpeakerIds() const {
    const auto& active = activeSubSpeakerId.peek();
    if (!active)
        return {};
    std::vector<std::string> ids{*active};
    const auto person = speaker_assignment_model_detail::valueFor(assignedPersonIds.peek(), active);
    if (!person)
        return ids;
    // The same person's other voices, in ascending id order (the map's order).
    for (const auto& entry : assignedPersonIds.peek()) {
        if (entry.first != *active && entry.second == *person)
            ids.push_back(entry.first);
    }
    return ids;
}

Async::Task<std::vector<UndoableAssignment::Prior>> SpeakerAssignmentModel::rollBack(
    std::vector<UndoableAssignment::Prior> priors, std::string transcriptionId) {
    std::vector<UndoableAssignment::Prior> unrestored;
    for (auto prior = priors.rbegin(); prior != priors.rend(); ++prior) {
        bool restored = true;
        try {
            co_await reader_->assign(transcriptionId, prior->subSpeakerId, prior->priorPersonId);
        } catch (const std::exception&) {
            restored = false;
        }
        if (!restored)
            unrestored.insert(unrestored.begin(), *prior);
    }
    co_return unrestored;
}

Async::Task<std::vector<UndoableAssignment::Prior>> SpeakerAssignmentModel::assignAll(
    std::optional<std::string> personId, std::vector<std::string> subSpeakerIds,
    std::string transcriptionId, UndoableAssignment::Outcome::Kind outcome) {
    const std::optional<std::string> removedLabel =
        subSpeakerIds.empty() ? std::nullopt
                              : speaker_assignment_model_detail::valueFor(assignedLabels.peek(),
                                                                          subSpeakerIds.front());
    std::vector<UndoableAssignment::Prior> priors;
    bool writeFailed = false;
    for (const std::string& subSpeakerId : subSpeakerIds) {
        UndoableAssignment::Prior prior{subSpeakerId, speaker_assignment_model_detail::valueFor(
                                                          assignedPersonIds.peek(), subSpeakerId)};
        try {
            co_await reader_->assign(transcriptionId, subSpeakerId, personId);
        } catch (const std::exception&) {
            writeFailed = true;
        }
        if (writeFailed)
            break;
        priors.push_back(std::move(prior));
    }
    if (writeFailed)
        priors = co_await rollBack(std::move(priors), transcriptionId);
    co_await reload();
    const UndoableAssignment::Outcome offered =
        outcome == UndoableAssignment::Outcome::Kind::assigned
            ? UndoableAssignment::Outcome::assigned(speaker_assignment_model_detail::valueFor(
                  assignedLabels.peek(), activeSubSpeakerId.peek()))
            : UndoableAssignment::Outcome::nameRemoved(removedLabel);
    offerUndo(transcriptionId, priors, personId, offered);
    if (writeFailed)
        failed.set(true);
    else
        endAssignment();
    co_return priors;
}

void SpeakerAssignmentModel::offerUndo(const std::string& transcriptionId,
                                       const std::vector<UndoableAssignment::Prior>& priors,
                                       const std::optional<std::string>& personId,
                                       UndoableAssignment::Outcome outcome) {
    std::vector<UndoableAssignment::Prior> kept;
    for (const UndoableAssignment::Prior& prior : priors) {
        if (prior.priorPersonId != personId)
            kept.push_back(prior);
    }
    if (kept.empty())
        return;
    undoToken.set(undoToken.peek() + 1);
    undoable.set(
        UndoableAssignment{undoToken.peek(), std::move(outcome), transcriptionId, std::move(kept)});
}

Async::Task<void> SpeakerAssignmentModel::splitOpenBlock(std::string transcriptionId,
                                                         std::vector<std::int64_t> block,
                                                         std::optional<std::string> personId) {
    std::string newId;
    bool splitFailed = false;
    try {
        newId = co_await reader_->splitBlock(transcriptionId, block, personId);
    } catch (const std::exception&) {
        splitFailed = true;
    }
    if (splitFailed) {
        failed.set(true);
        co_return;
    }
    const ReclusterHook hook = onRecluster.peek();
    if (hook)
        hook(block, newId);
    co_await reload();
    endAssignment();
}

Async::Task<void> SpeakerAssignmentModel::assign(std::string personId) {
    const std::optional<std::string> current = transcriptionId_();
    if (!current || !activeSubSpeakerId.peek())
        co_return;
    const auto& block = activeBlockSequences.peek();
    if (scope.peek() == AssignmentScope::block && block) {
        co_await splitOpenBlock(*current, *block, personId);
        co_return;
    }
    co_await assignAll(personId, everywhereSubSpeakerIds(), *current,
                       UndoableAssignment::Outcome::Kind::assigned);
}

Async::Task<void> SpeakerAssignmentModel::createPersonAndAssign(std::optional<std::string> name,
                                                                std::optional<std::string> email) {
    if (email) {
        namespace Text = TembraCore::TranscriptText;
        email = Text::utf8(Text::trimmedWhiteSpace(Text::codePoints(*email)));
        if (email->empty())
            email.reset();
    }
    std::string personId;
    bool createFailed = false;
    try {
        personId = co_await reader_->createPerson(name, email);
    } catch (const std::exception&) {
        createFailed = true;
    }
    if (createFailed) {
        failed.set(true);
        co_return;
    }
    co_await assign(personId);
}

Async::Task<void> SpeakerAssignmentModel::removeName() {
    const std::optional<std::string> current = transcriptionId_();
    if (!current || !activeSubSpeakerId.peek() || scope.peek() != AssignmentScope::everywhere)
        co_return;
    const std::optional<std::string> person = speaker_assignment_model_detail::valueFor(
        assignedPersonIds.peek(), activeSubSpeakerId.peek());
    const std::vector<UndoableAssignment::Prior> priors =
        co_await assignAll(std::nullopt, everywhereSubSpeakerIds(), *current,
                           UndoableAssignment::Outcome::Kind::nameRemoved);
    if (!person || priors.empty())
        co_return;
    std::vector<std::string> declined;
    for (const UndoableAssignment::Prior& prior : priors)
        declined.push_back(prior.subSpeakerId);
    co_await reader_->declinePerson(*current, *person, declined);
}

Async::Task<void> SpeakerAssignmentModel::notThatSpeaker() {
    const std::optional<std::string> current = transcriptionId_();
    const auto active = activeSubSpeakerId.peek();
    const auto block = activeBlockSequences.peek();
    if (!current || !active || !block)
        co_return;
    // A voice split off earlier is named wrongly, not mixed: taking its name off is enough.
    if (TembraCore::SubSpeakerMint::isMinted(*active)) {
        std::vector<std::string> voice{*active};
        co_await assignAll(std::nullopt, std::move(voice), *current,
                           UndoableAssignment::Outcome::Kind::nameRemoved);
        co_return;
    }
    co_await splitOpenBlock(*current, *block, std::nullopt);
}

Async::Task<void> SpeakerAssignmentModel::undo() {
    if (!undoable.peek())
        co_return;
    const UndoableAssignment record = *undoable.peek();
    undoable.set(std::nullopt);
    std::optional<std::size_t> failedAt;
    for (std::size_t i = 0; i < record.priors.size(); ++i) {
        const UndoableAssignment::Prior& prior = record.priors[i];
        try {
            co_await reader_->assign(record.transcriptionId, prior.subSpeakerId,
                                     prior.priorPersonId);
        } catch (const std::exception&) {
            failedAt = i;
        }
        if (failedAt)
            break;
    }
    if (failedAt) {
        UndoableAssignment rest = record;
        rest.priors.assign(record.priors.begin() + static_cast<std::ptrdiff_t>(*failedAt),
                           record.priors.end());
        undoable.set(std::move(rest));
    }
    co_await reload();
}

void SpeakerAssignmentModel::dismissUndo() {
    undoable.set(std::nullopt);
}

}  // namespace TembraDesignSystem
