#pragma once

// The screen model behind naming the voices of a recording: the current recording's assignments,
// the assignment in progress with its debounced people search, the failure flag and the pending
// undo offer. Everything is written through the SpeakerAssigning port. Main actor only; build it
// with std::make_shared, since its search task holds it weakly. Its asynchronous operations are
// started on the main actor by a caller that keeps the model alive until they end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssigning.h"
#include "TembraDesignSystem/LiveFeed/UndoableAssignment.h"

namespace TembraCore {
class MeetingFlowCoordinator;
}

namespace TembraDesignSystem {

// Where an assignment was started; the person picker opens next to the view whose anchor equals
// the model's.
struct SpeakerAssignAnchor {
    struct RosterRow {
        std::string subSpeakerId;
        bool operator==(const RosterRow&) const = default;
    };
    struct FeedChip {
        std::string subSpeakerId;
        std::optional<std::int64_t> turnSequence;
        bool operator==(const FeedChip&) const = default;
    };
    struct VerbatimChip {
        std::string subSpeakerId;
        std::optional<std::int64_t> turnStartMs;  // from the start of the recording
        bool operator==(const VerbatimChip&) const = default;
    };

    std::variant<RosterRow, FeedChip, VerbatimChip> value;

    static SpeakerAssignAnchor rosterRow(std::string subSpeakerId) {
        return {RosterRow{std::move(subSpeakerId)}};
    }
    static SpeakerAssignAnchor feedChip(std::string subSpeakerId,
                                        std::optional<std::int64_t> turnSequence) {
        return {FeedChip{std::move(subSpeakerId), turnSequence}};
    }
    static SpeakerAssignAnchor verbatimChip(std::string subSpeakerId,
                                            std::optional<std::int64_t> turnStartMs) {
        return {VerbatimChip{std::move(subSpeakerId), turnStartMs}};
    }
    bool operator==(const SpeakerAssignAnchor&) const = default;
};

class SpeakerAssignmentModel : public std::enable_shared_from_this<SpeakerAssignmentModel> {
  public:
    enum class AssignmentScope { block, everywhere };

    // The recording the model works on, asked afresh by every operation; main actor.
    using TranscriptionIdSource = std::function<std::optional<std::string>()>;
    using ReclusterHook =
        std::function<void(const std::vector<std::int64_t>& sequences, const std::string& newId)>;

    static constexpr std::chrono::milliseconds defaultSearchDebounce{250};

    // `clock`: what the search debounce waits on; it must outlive the model.
    SpeakerAssignmentModel(std::shared_ptr<SpeakerAssigning> reader,
                           TranscriptionIdSource transcriptionId,
                           std::optional<std::string> shortlistAbsenceNote = std::nullopt,
                           Async::Clock& clock = Async::ContinuousClock::shared(),
                           std::chrono::milliseconds searchDebounce = defaultSearchDebounce);
    // Works on the recording the meeting flow is making (recording, paused, stopping or
    // summarising); the coordinator is held weakly.
    static std::shared_ptr<SpeakerAssignmentModel> forMeetingFlow(
        std::shared_ptr<SpeakerAssigning> reader,
        std::weak_ptr<TembraCore::MeetingFlowCoordinator> meetingFlow,
        std::optional<std::string> shortlistAbsenceNote,
        Async::Clock& clock = Async::ContinuousClock::shared());
    ~SpeakerAssignmentModel();
    SpeakerAssignmentModel(const SpeakerAssignmentModel&) = delete;
    SpeakerAssignmentModel& operator=(const SpeakerAssignmentModel&) = delete;

    Async::Task<void> reload();
    Async::Task<void> reloadIfTranscriptionChanged();
    Async::Task<void> beginAssignment(std::string subSpeakerId, SpeakerAssignAnchor anchor,
                                      std::optional<std::vector<std::int64_t>> blockSequences);
    void endAssignment();
    Async::Task<void> assign(std::string personId);
    Async::Task<void> createPersonAndAssign(std::optional<std::string> name,
                                            std::optional<std::string> email);
    Async::Task<void> removeName();
    Async::Task<void> notThatSpeaker();
    // Writes back the priors of the pending offer; a failed write offers the rest again.
    Async::Task<void> undo();
    void dismissUndo();

    // The picker's search field: a changed text schedules a debounced search.
    void setQuery(std::string text);
    void setScope(AssignmentScope value) { scope.set(value); }
    void setOnRecluster(ReclusterHook hook) { onRecluster.assign(std::move(hook)); }

    bool canRemoveName() const;
    bool offersRemoveName() const;
    bool offersBlockScope() const;

    UI::Published<std::map<std::string, std::string>> assignedLabels;
    UI::Published<std::map<std::string, std::string>> assignedEmails;
    UI::Published<std::map<std::string, std::string>> assignedPersonIds;
    UI::Published<std::optional<std::string>> activeSubSpeakerId;
    UI::Published<std::optional<SpeakerAssignAnchor>> anchor;
    UI::Published<std::optional<std::vector<std::int64_t>>> activeBlockSequences;
    UI::Published<AssignmentScope> scope{AssignmentScope::everywhere};
    UI::Published<ReclusterHook> onRecluster;  // every write notifies
    UI::Published<std::vector<TembraCore::ResolvedAttendee>> attendees;
    UI::Published<std::vector<TembraCore::Person>> results;  // every write notifies
    UI::Published<std::string> query;
    UI::Published<bool> failed{false};
    UI::Published<std::optional<UndoableAssignment>> undoable;
    UI::Published<std::int64_t> undoToken{0};
    UI::Published<std::optional<std::string>> loadedTranscriptionId;

    const std::optional<std::string>& shortlistAbsenceNote() const { return shortlistAbsenceNote_; }
    const std::shared_ptr<SpeakerAssigning>& reader() const { return reader_; }
    bool isSearchPending() const { return searchTask_.has_value() && !searchTask_->isFinished(); }

  private:
    friend struct SpeakerSearch;

    std::vector<std::string> everywhereSubSpeakerIds() const;
    // Writes the person (none: removes names) on each voice in order; on a failure rolls the
    // written ones back, and returns the priors still to offer for undo.
    Async::Task<std::vector<UndoableAssignment::Prior>> assignAll(
        std::optional<std::string> personId, std::vector<std::string> subSpeakerIds,
        std::string transcriptionId, UndoableAssignment::Outcome::Kind outcome);
    Async::Task<std::vector<UndoableAssignment::Prior>> rollBack(
        std::vector<UndoableAssignment::Prior> priors, std::string transcriptionId);
    void offerUndo(const std::string& transcriptionId,
                   const std::vector<UndoableAssignment::Prior>& priors,
                   const std::optional<std::string>& personId, UndoableAssignment::Outcome outcome);
    // Moves the open block to a new voice, named after the person when one is given.
    Async::Task<void> splitOpenBlock(std::string transcriptionId, std::vector<std::int64_t> block,
                                     std::optional<std::string> personId);
    void scheduleSearch();

    std::shared_ptr<SpeakerAssigning> reader_;
    TranscriptionIdSource transcriptionId_;
    std::optional<std::string> shortlistAbsenceNote_;
    Async::Clock& clock_;
    std::chrono::milliseconds searchDebounce_;
    std::optional<Async::TaskHandle<void>> searchTask_;
};

}  // namespace TembraDesignSystem
