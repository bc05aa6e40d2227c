#pragma once

// Asks, through the modal host, what to do with a recording an earlier run left unfinished, and
// follows the answer: while the retried summary runs the card shows it working, and when that
// summary fails the card offers the same two choices again. A close by the modal host (Escape, a
// scrim click) does what the dismiss button does in the same phase. Retry and dismiss go to the
// flow, which alone moves; the card follows the flow's state.

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Async/Task.h"
#include "Platform/UI/Observable.h"
#include "Platform/UI/View.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"
#include "TembraDesignSystem/MeetingFlow/RecoveryPromptView.h"

namespace TembraCore {
class MeetingFlowCoordinator;
}

namespace TembraDesignSystem {

// What the recovery prompt uses of the meeting flow.
class RecoveryPromptFlow {
  public:
    virtual ~RecoveryPromptFlow() = default;
    // Read while a body is evaluated: a later change of the state re-evaluates that view.
    virtual TembraCore::MeetingFlowState flowState() const = 0;
    // Summarises the recording again; the flow moves to `summarizing`, then `completed` or `error`.
    virtual Async::Task<void> retryRecovery(TembraCore::RecoveryAction action) = 0;
    // Finishes the recording without a summary and clears the recovery marker.
    virtual Async::Task<void> dismissRecovery(TembraCore::RecoveryAction action) = 0;
};

// The meeting flow coordinator as the recovery prompt sees it: its state mirrored into an observed
// value, retry as the interrupted summary run again, dismiss as the transcript finished alone.
class CoordinatorRecoveryPromptFlow final
    : public RecoveryPromptFlow,
      public std::enable_shared_from_this<CoordinatorRecoveryPromptFlow> {
  public:
    static std::shared_ptr<CoordinatorRecoveryPromptFlow> make(
        std::shared_ptr<TembraCore::MeetingFlowCoordinator> coordinator);
    ~CoordinatorRecoveryPromptFlow() override;

    TembraCore::MeetingFlowState flowState() const override;
    Async::Task<void> retryRecovery(TembraCore::RecoveryAction action) override;
    Async::Task<void> dismissRecovery(TembraCore::RecoveryAction action) override;

  private:
    explicit CoordinatorRecoveryPromptFlow(
        std::shared_ptr<TembraCore::MeetingFlowCoordinator> coordinator);

    std::shared_ptr<TembraCore::MeetingFlowCoordinator> coordinator_;
    UI::Published<TembraCore::MeetingFlowState> state_;
    std::uint64_t observerToken_ = 0;  // 0: not observing yet
};

// The card's phase for a flow state and the recording whose retry is being followed; none means
// no card.
std::optional<RecoveryPromptView::Phase> recoveryPromptPhase(
    const std::optional<TembraCore::MeetingFlowState>& flowState,
    const std::optional<TembraCore::RecoveryAction>& resolving);

struct RecoveryPromptPresentation final : UI::CompositeView {
    RecoveryPromptPresentation(UI::View content, std::shared_ptr<RecoveryPromptFlow> flow)
        : content(std::move(content)), flow(std::move(flow)) {}

    UI::View content;
    std::shared_ptr<RecoveryPromptFlow> flow;  // none: nothing is ever presented

    UI::View body(UI::Context& context) const override;
};

// Attaches the recovery prompt to `content` (once, at the window's root) with a modal identity of
// its own.
UI::View recoveryPrompt(UI::View content, std::shared_ptr<RecoveryPromptFlow> flow);

}  // namespace TembraDesignSystem
