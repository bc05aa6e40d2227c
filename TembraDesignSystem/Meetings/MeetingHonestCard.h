#pragma once

// The cards that stand where a meeting's summary would be while there is none to show: one per
// kind of failed run, the daily cost cap, and the card shown while a summary is being written.
// They hold no state; every button calls the caller's callback.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Chrome/SummaryActions.h"

namespace TembraDesignSystem {

// A plain card: a title, a short body no wider than sixty digit widths, and a row of actions.
struct MeetingHonestCard final : UI::CompositeView {
    MeetingHonestCard(std::string titleKey, std::string bodyKey, UI::View actions)
        : titleKey(std::move(titleKey)), bodyKey(std::move(bodyKey)), actions(std::move(actions)) {}

    std::string titleKey;
    std::string bodyKey;
    UI::View actions;

    UI::View body(UI::Context& context) const override;
};

struct SummaryFailedView final : UI::CompositeView {
    SummaryFailedView(std::string bodyKey, std::function<void()> onDismiss,
                      std::function<void()> onRetry)
        : bodyKey(std::move(bodyKey)),
          onDismiss(std::move(onDismiss)),
          onRetry(std::move(onRetry)) {}

    std::string bodyKey;  // "summary.failed.body" or "summary.parseFailed.body"
    std::function<void()> onDismiss;
    std::function<void()> onRetry;

    UI::View body(UI::Context& context) const override;
};

struct SummaryModelUnavailableView final : UI::CompositeView {
    SummaryModelUnavailableView(std::function<void()> onOpenSettings,
                                std::function<void()> onDismiss)
        : onOpenSettings(std::move(onOpenSettings)), onDismiss(std::move(onDismiss)) {}

    std::function<void()> onOpenSettings;
    std::function<void()> onDismiss;

    UI::View body(UI::Context& context) const override;
};

struct SummaryTooLongView final : UI::CompositeView {
    explicit SummaryTooLongView(std::function<void()> onDismiss)
        : onDismiss(std::move(onDismiss)) {}

    std::function<void()> onDismiss;

    UI::View body(UI::Context& context) const override;
};

struct SummaryUpdateRequiredView final : UI::CompositeView {
    SummaryUpdateRequiredView(std::optional<SummaryUpdateRoute> route,
                              std::function<void()> onDismiss)
        : route(std::move(route)), onDismiss(std::move(onDismiss)) {}

    std::optional<SummaryUpdateRoute> route;  // none: only dismiss is offered
    std::function<void()> onDismiss;

    UI::View body(UI::Context& context) const override;
};

struct SummaryCapReachedView final : UI::CompositeView {
    explicit SummaryCapReachedView(std::function<void()> onDismiss)
        : onDismiss(std::move(onDismiss)) {}

    std::function<void()> onDismiss;

    UI::View body(UI::Context& context) const override;
};

// Always the same four steps in the same states: the card does not follow a run's progress.
struct SummaryGeneratingView final : UI::CompositeView {
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
