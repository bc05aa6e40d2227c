#pragma once

// The card asking what to do with a recording an earlier run left unfinished, and the full-pane
// view of a flow error. Both only call their actions; the coordinator alone moves the flow.

#include <functional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"

namespace TembraDesignSystem {

// The two answers of the recovery card, in button order.
enum class RecoveryCardAction { dismiss, retry };

struct RecoveryPromptView final : UI::CompositeView {
    // asking: the question is open; working: the retried summary runs; failed: it failed.
    enum class Phase { asking, working, failed };
    static constexpr Phase allPhases[] = {Phase::asking, Phase::working, Phase::failed};

    RecoveryPromptView(TembraCore::RecoveryAction action, Phase phase,
                       std::function<void()> onRetry, std::function<void()> onDismiss)
        : action(std::move(action)),
          phase(phase),
          onRetry(std::move(onRetry)),
          onDismiss(std::move(onDismiss)) {}

    TembraCore::RecoveryAction action;
    Phase phase;
    std::function<void()> onRetry;
    std::function<void()> onDismiss;

    static std::string titleKey(Phase phase);
    // The explanation as shown: the named text with the recording's title, or the generic one.
    static std::string explanation(Phase phase, const TembraCore::RecoveryAction& action);

    UI::View body(UI::Context& context) const override;
};

struct RecoverableErrorView final : UI::CompositeView {
    RecoverableErrorView(TembraCore::MeetingFlowError error, std::function<void()> onRetry,
                         std::function<void()> onDismiss)
        : error(error), onRetry(std::move(onRetry)), onDismiss(std::move(onDismiss)) {}

    TembraCore::MeetingFlowError error;
    std::function<void()> onRetry;
    std::function<void()> onDismiss;

    static std::string titleKey(TembraCore::MeetingFlowError error);
    static std::string messageKey(TembraCore::MeetingFlowError error);
    // Only a failed summary and an inconsistent state can be tried again from here.
    static bool offersRetry(TembraCore::MeetingFlowError error);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
