#include "TembraDesignSystem/MeetingFlow/RecoveryPromptPresentation.h"

#include <utility>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/MeetingFlow/MeetingFlowCoordinator.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"

namespace TembraDesignSystem {

namespace recovery_prompt_presentation_detail {

using TembraCore::MeetingFlowState;
using TembraCore::RecoveryAction;
using Kind = MeetingFlowState::Kind;

// Settled: nothing this presentation could still be following runs or has just failed.
bool isSettled(const std::optional<MeetingFlowState>& state) {
    return !state || !(state->is(Kind::summarizing) || state->is(Kind::error));
}

// The recording the card is about: the flow's while it asks, otherwise the one being followed.
std::optional<RecoveryAction> cardAction(const std::optional<MeetingFlowState>& state,
                                         const std::optional<RecoveryAction>& resolving) {
    if (state && state->is(Kind::recoveryPrompt)) {
        return state->recoveryAction();
    }
    return resolving;
}

void start(const std::shared_ptr<RecoveryPromptFlow>& flow, RecoveryAction action, bool retry) {
    Async::spawn(Async::MainActor::executor(), [flow, action = std::move(action), retry] {
        return retry ? flow->retryRecovery(action) : flow->dismissRecovery(action);
    });
}

}  // namespace recovery_prompt_presentation_detail

std::shared_ptr<CoordinatorRecoveryPromptFlow> CoordinatorRecoveryPromptFlow::make(
    std::shared_ptr<TembraCore::MeetingFlowCoordinator> coordinator) {
    std::shared_ptr<CoordinatorRecoveryPromptFlow> flow(
        new CoordinatorRecoveryPromptFlow(std::move(coordinator)));
    std::weak_ptr<CoordinatorRecoveryPromptFlow> weak = flow;
    flow->observerToken_ = flow->coordinator_->addObserver([weak] {
        if (const auto self = weak.lock()) {
            self->state_.set(self->coordinator_->flowState());
        }
    });
    return flow;
}

CoordinatorRecoveryPromptFlow::CoordinatorRecoveryPromptFlow(
    std::shared_ptr<TembraCore::MeetingFlowCoordinator> coordinator)
    : coordinator_(std::move(coordinator)), state_(coordinator_->flowState()) {}

CoordinatorRecoveryPromptFlow::~CoordinatorRecoveryPromptFlow() {
    if (observerToken_ != 0) {
        coordinator_->removeObserver(observerToken_);
    }
}

TembraCore::MeetingFlowState CoordinatorRecoveryPromptFlow::flowState() const {
    return state_.get();
}

Async::Task<void> CoordinatorRecoveryPromptFlow::retryRecovery(TembraCore::RecoveryAction action) {
    // Keeps the coordinator alive for the whole run, whatever happens to this adapter.
    const auto coordinator = coordinator_;
    co_await coordinator->retryInterruptedSummary(std::move(action));
}

Async::Task<void> CoordinatorRecoveryPromptFlow::dismissRecovery(
    TembraCore::RecoveryAction action) {
    const auto coordinator = coordinator_;
    co_await coordinator->finalizeInterruptedTranscript(std::move(action));
}

std::optional<RecoveryPromptView::Phase> recoveryPromptPhase(
    const std::optional<TembraCore::MeetingFlowState>& flowState,
    const std::optional<TembraCore::RecoveryAction>& resolving) {
    using Kind = TembraCore::MeetingFlowState::Kind;
    if (!flowState) {
        return std::nullopt;
    }
    if (flowState->is(Kind::recoveryPrompt)) {
        return RecoveryPromptView::Phase::asking;
    }
    if (!resolving) {
        return std::nullopt;
    }
    if (flowState->is(Kind::summarizing)) {
        const auto session = flowState->session();
        if (session && session->transcriptionId == resolving->transcriptionId) {
            return RecoveryPromptView::Phase::working;
        }
        return std::nullopt;
    }
    if (flowState->is(Kind::error)) {
        return RecoveryPromptView::Phase::failed;
    }
    return std::nullopt;
}

UI::View RecoveryPromptPresentation::body(UI::Context& context) const {
    namespace D = recovery_prompt_presentation_detail;
    const std::int64_t modalID = *context.object<std::int64_t>("recoveryModalID", [] {
        return std::make_shared<std::int64_t>(TembraModalPresenter::nextModalID());
    });
    const UI::Binding<std::optional<TembraCore::RecoveryAction>> resolving =
        context.state<std::optional<TembraCore::RecoveryAction>>("resolving", std::nullopt);
    const std::optional<TembraCore::MeetingFlowState> state =
        flow ? std::optional(flow->flowState()) : std::nullopt;
    const auto followed = resolving.get();
    const auto phase = recoveryPromptPhase(state, followed);
    const auto action = D::cardAction(state, followed);

    // The handlers read the flow afresh: they run on a press, after the state may have moved.
    const auto current = flow;
    const auto retry = [current, resolving] {
        if (!current) {
            return;
        }
        const auto now = current->flowState();
        const auto target = D::cardAction(now, resolving.get());
        if (!target) {
            return;
        }
        resolving.set(target);
        D::start(current, *target, true);
    };
    const auto dismiss = [current, resolving] {
        if (current) {
            const auto now = current->flowState();
            const auto followedNow = resolving.get();
            if (now.is(D::Kind::recoveryPrompt)) {
                if (const auto asked = now.recoveryAction()) {
                    D::start(current, *asked, false);
                }
            } else if (now.is(D::Kind::error) && followedNow) {
                D::start(current, *followedNow, false);
            }
        }
        // In `working` this alone withdraws the card; the summary run goes on.
        resolving.set(std::nullopt);
    };

    const bool settled = D::isSettled(state);
    const bool presented = phase.has_value() && action.has_value();
    return UI::View(TembraModalPresenter(content, presented, modalID, dismiss,
                                         [action, phase, retry, dismiss]() -> UI::View {
                                             if (!action || !phase) {
                                                 return UI::EmptyView();
                                             }
                                             return RecoveryPromptView(*action, *phase, retry,
                                                                       dismiss);
                                         }))
        // A flow that settles (the retried summary completed, or its error was cleared elsewhere)
        // ends the following; the first value triggers nothing.
        .onChange(settled ? 1 : 0, [settled, resolving] {
            if (settled) {
                resolving.set(std::nullopt);
            }
        });
}

UI::View recoveryPrompt(UI::View content, std::shared_ptr<RecoveryPromptFlow> flow) {
    return RecoveryPromptPresentation(std::move(content), std::move(flow));
}

}  // namespace TembraDesignSystem
