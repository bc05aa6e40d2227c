#pragma once

// The meetings screen's own state, shared by its list column, its detail area, its notices and
// its keyboard handling: the summary run it started last, the floating list, the transcript of
// the selected meeting, and what Escape closes next. One object per screen identity;
// main actor only. Observed fields notify only when a write changes them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "Platform/UI/Observable.h"
#include "TembraCore/Summaries/SummaryOutcome.h"
#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"
#include "TembraDesignSystem/Meetings/MeetingNotices.h"
#include "TembraDesignSystem/TranscriptImport/DeleteMeetingConfirm.h"

namespace TembraDesignSystem {

class MeetingListModel;
class SpeakerAssignmentModel;
class TranscriptDetailModel;
class TranscriptReading;

enum class MeetingSegment { overview, transcript, actions };

// What one press of Escape closes, in this order of priority.
enum class MeetingEscAction { closePersonGlance, closeFind, closeInfo, closeListOverlay };

// The last summary run started from the screen, naming the meeting it is about.
struct SummaryGenState {
    enum class Kind { idle, generating, capReached, failed };
    Kind kind = Kind::idle;
    std::string transcriptionId;    // empty when idle
    SummaryFailureDisplay display;  // only for `failed`

    static SummaryGenState idle() { return {}; }
    static SummaryGenState generating(std::string id) { return {Kind::generating, std::move(id)}; }
    static SummaryGenState capReached(std::string id) { return {Kind::capReached, std::move(id)}; }
    static SummaryGenState failed(std::string id, SummaryFailureDisplay display) {
        return {Kind::failed, std::move(id), display};
    }
    friend bool operator==(const SummaryGenState&, const SummaryGenState&) = default;
};

// A meeting waiting for the delete confirmation, with the number of its action items.
struct MeetingDeleteCandidate {
    std::string id;
    std::int64_t actionItemCount = 0;
    friend bool operator==(const MeetingDeleteCandidate&, const MeetingDeleteCandidate&) = default;
};

// A pending request to delete every action item of the selected meeting.
struct MeetingDeleteAllCandidate {
    std::int64_t count = 0;  // the detail's action items when asked; only words the message
    friend bool operator==(const MeetingDeleteAllCandidate&,
                           const MeetingDeleteAllCandidate&) = default;
};

class MeetingsScreenState final : public std::enable_shared_from_this<MeetingsScreenState> {
  public:
    using Generate = std::function<Async::Task<TembraCore::SummaryOutcome>(std::string)>;
    using Grant = std::function<Async::Task<bool>(std::string)>;
    // A rewrite of a meeting's summary; none when it gave no outcome to show.
    using Regenerate =
        std::function<Async::Task<std::optional<TembraCore::SummaryOutcome>>(std::string)>;
    using Extraction = std::function<Async::Task<std::optional<std::int64_t>>(std::string)>;

    // `transcript`: the transcript port of the selected meeting's transcript; none, no transcript
    // model. When it also assigns speakers, the screen keeps a speaker assignment model over it
    // that always works on the list's selection.
    static std::shared_ptr<MeetingsScreenState> make(std::shared_ptr<MeetingListModel> model,
                                                     std::shared_ptr<TranscriptReading> transcript);

    // Observed state.
    const SummaryGenState& summaryGen() const { return summaryGen_.get(); }
    const std::optional<MeetingDeleteCandidate>& deleteCandidate() const {
        return deleteCandidate_.get();
    }
    DeleteActionItemsChoice deleteChoice() const { return deleteChoice_.get(); }
    const std::optional<std::string>& pendingItemDeleteId() const {
        return pendingItemDeleteId_.get();
    }
    const std::optional<MeetingDeleteAllCandidate>& deleteAllCandidate() const {
        return deleteAllCandidate_.get();
    }
    bool regenerateConfirmShown() const { return regenerateConfirmShown_.get(); }
    bool createItemsInFlight() const { return createItemsInFlight_.get(); }
    bool createItemsNoneFound() const { return createItemsNoneFound_.get(); }
    MeetingSegment seg() const { return seg_.get(); }
    bool infoOpen() const { return infoOpen_.get(); }
    UtilityPanelPlacement infoPlacement() const { return infoPlacement_.get(); }
    const std::optional<std::string>& glancePersonId() const { return glancePersonId_.get(); }
    UtilityPanelPlacement listPlacement() const { return listPlacement_.get(); }
    bool listOverlayOpen() const { return listOverlayOpen_.get(); }
    bool findOpen() const { return findOpen_.get(); }
    bool composingItem() const { return composingItem_.get(); }
    const std::shared_ptr<TranscriptDetailModel>& transcriptModel() const {
        return transcriptModel_.get();
    }
    const std::shared_ptr<SpeakerAssignmentModel>& transcriptAssignment() const {
        return transcriptAssignment_;
    }

    // Plain writes of the surfaces that own these flags.
    void setDeleteCandidate(std::optional<MeetingDeleteCandidate> candidate) {
        deleteCandidate_.set(std::move(candidate));
    }
    void setDeleteChoice(DeleteActionItemsChoice choice) { deleteChoice_.set(choice); }
    void setPendingItemDeleteId(std::optional<std::string> id) {
        pendingItemDeleteId_.set(std::move(id));
    }
    void setDeleteAllCandidate(std::optional<MeetingDeleteAllCandidate> candidate) {
        deleteAllCandidate_.set(candidate);
    }
    void setRegenerateConfirmShown(bool shown) { regenerateConfirmShown_.set(shown); }
    void setCreateItemsNoneFound(bool shown) { createItemsNoneFound_.set(shown); }
    void setSeg(MeetingSegment seg) { seg_.set(seg); }
    void setInfoOpen(bool open) { infoOpen_.set(open); }
    void setInfoPlacement(UtilityPanelPlacement placement) { infoPlacement_.set(placement); }
    void setGlancePersonId(std::optional<std::string> id) { glancePersonId_.set(std::move(id)); }
    void setListOverlayOpen(bool open) { listOverlayOpen_.set(open); }
    void setFindOpen(bool open) { findOpen_.set(open); }
    void setComposingItem(bool open) { composingItem_.set(open); }
    // A failure or cap card dismissed: the last run is forgotten.
    void dismissSummaryFailure() { summaryGen_.set(SummaryGenState::idle()); }

    // Stores the placement; docking also closes the floating list.
    void setListPlacement(UtilityPanelPlacement placement);
    // The find bar closes and its field loses focus.
    void closeFind();

    // The selected meeting changed: back to the overview, transient surfaces closed, a summary
    // state about another meeting forgotten, and a fresh transcript model for the new meeting.
    void selectionChanged(const std::optional<std::string>& id);

    // The first open surface in the order glance, find bar, floating information panel, floating
    // list; none when nothing Escape closes is open (a docked information panel stays).
    std::optional<MeetingEscAction> escAction() const;
    void performEscAction(MeetingEscAction action);

    // Moves the selection one row up (-1) or down (1) through the loaded list, without wrapping;
    // from no selection, up takes the last row and down the first.
    void stepSelection(int step);

    // Summary runs: each marks the meeting as generating at once and settles `summaryGen` when its
    // callback answers, whatever is selected by then.
    void generateSummary(std::string transcriptionId, Generate generate);
    void grantConsentAndGenerate(std::string transcriptionId, Grant grant, Generate generate);
    // A rewrite that answers no outcome just ends the run.
    void regenerateSummary(std::string transcriptionId, Regenerate regenerate);
    Async::Task<void> applySummaryOutcome(TembraCore::SummaryOutcome outcome,
                                          std::string transcriptionId);

    // Counts the meeting's action items (none counted when that fails), resets the choice to
    // keeping them and opens the delete confirmation.
    void requestDelete(std::string meetingId);

    // One extraction at a time; an extraction that creates nothing raises the none-found notice.
    void createActionItems(std::string meetingId, Extraction extraction);

  private:
    MeetingsScreenState(std::shared_ptr<MeetingListModel> model,
                        std::shared_ptr<TranscriptReading> transcript);

    static Async::Task<void> runGenerate(std::shared_ptr<MeetingsScreenState> self,
                                         std::string transcriptionId, Generate generate);
    static Async::Task<void> runRegenerate(std::shared_ptr<MeetingsScreenState> self,
                                           std::string transcriptionId, Regenerate regenerate);
    static Async::Task<void> runGrantThenGenerate(std::shared_ptr<MeetingsScreenState> self,
                                                  std::string transcriptionId, Grant grant,
                                                  Generate generate);
    static Async::Task<void> runRequestDelete(std::shared_ptr<MeetingsScreenState> self,
                                              std::string meetingId);
    static Async::Task<void> runExtraction(std::shared_ptr<MeetingsScreenState> self,
                                           std::string meetingId, Extraction extraction);
    static Async::Task<void> loadTranscript(std::shared_ptr<TranscriptDetailModel> transcript,
                                            std::shared_ptr<SpeakerAssignmentModel> assignment);

    std::shared_ptr<MeetingListModel> model_;
    std::shared_ptr<TranscriptReading> transcript_;
    std::shared_ptr<SpeakerAssignmentModel> transcriptAssignment_;

    UI::Published<SummaryGenState> summaryGen_;
    UI::Published<std::optional<MeetingDeleteCandidate>> deleteCandidate_;
    UI::Published<DeleteActionItemsChoice> deleteChoice_{DeleteActionItemsChoice::keep};
    UI::Published<std::optional<std::string>> pendingItemDeleteId_;
    UI::Published<std::optional<MeetingDeleteAllCandidate>> deleteAllCandidate_;
    UI::Published<bool> regenerateConfirmShown_{false};
    UI::Published<bool> createItemsInFlight_{false};
    UI::Published<bool> createItemsNoneFound_{false};
    UI::Published<MeetingSegment> seg_{MeetingSegment::overview};
    UI::Published<bool> infoOpen_{false};
    UI::Published<UtilityPanelPlacement> infoPlacement_{UtilityPanelPlacement::floating};
    UI::Published<std::optional<std::string>> glancePersonId_;
    UI::Published<UtilityPanelPlacement> listPlacement_{UtilityPanelPlacement::docked};
    UI::Published<bool> listOverlayOpen_{false};
    UI::Published<bool> findOpen_{false};
    UI::Published<bool> findFieldFocused_{false};
    UI::Published<bool> composingItem_{false};
    UI::Published<std::shared_ptr<TranscriptDetailModel>> transcriptModel_;
};

}  // namespace TembraDesignSystem
