#pragma once

// The per-meeting summary consent of the meeting being recorded: what the flow host reads to word
// the stop confirmation, and the optimistic write behind a per-meeting opt-in control.
//
// Main actor only. Observed properties notify only when an assignment changes the value. Loading
// another transcription clears the snapshot at once and a read that completes after the model has
// moved on is dropped, so no control or stop message ever acts on another meeting's consent.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/MeetingFlow/SummaryConsentControlling.h"

namespace TembraDesignSystem {

class SummaryConsentModel final : public std::enable_shared_from_this<SummaryConsentModel> {
  public:
    // Without controls (previews, fixtures) the model never loads or writes.
    static std::shared_ptr<SummaryConsentModel> make(
        std::shared_ptr<SummaryConsentControlling> controls);

    SummaryConsentModel(const SummaryConsentModel&) = delete;
    SummaryConsentModel& operator=(const SummaryConsentModel&) = delete;

    // Observed state.
    const std::optional<SummaryConsentSnapshot>& snapshot() const { return snapshot_.get(); }
    const std::optional<std::string>& transcriptionId() const { return transcriptionId_.get(); }
    bool writeFailed() const { return writeFailed_.get(); }
    bool writeInFlight() const { return writeInFlight_.get(); }

    // The per-meeting control is offered only while the account does not summarise every meeting.
    bool showsOptIn() const;
    bool willSummarize() const;
    // The control's on state.
    bool granted() const;

    // Reads the consent of a transcription once; an empty id or a repeated id does nothing.
    Async::Task<void> load(std::string transcriptionId);
    // Flips the per-meeting grant optimistically and writes it in a main-actor task; ignored
    // before the first snapshot and while a write runs.
    void toggle();

  private:
    explicit SummaryConsentModel(std::shared_ptr<SummaryConsentControlling> controls);

    static Async::Task<void> runWrite(std::weak_ptr<SummaryConsentModel> weak,
                                      std::shared_ptr<SummaryConsentControlling> controls,
                                      std::string writtenId, bool newValue,
                                      SummaryConsentSnapshot previous);

    std::shared_ptr<SummaryConsentControlling> controls_;  // null: absent
    UI::Published<std::optional<SummaryConsentSnapshot>> snapshot_;
    UI::Published<std::optional<std::string>> transcriptionId_;
    UI::Published<bool> writeFailed_{false};
    UI::Published<bool> writeInFlight_{false};
};

}  // namespace TembraDesignSystem
