#pragma once

// What a failed preflight puts on screen: a card per blocking failure with the one action that can
// clear it, and the question asked before a start that can record the microphone only. Both are
// pure functions of their inputs; every decision goes back through their actions.

#include <functional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraCore/MeetingFlow/MeetingFlowRecords.h"

namespace TembraDesignSystem {

struct PreflightBlockingView final : UI::CompositeView {
    PreflightBlockingView(
        std::vector<TembraCore::BlockingFailure> failures,
        std::function<void(TembraCore::BlockingFailure::SettingsPane)> onOpenSettings,
        std::function<void()> onDownloadModel)
        : failures(std::move(failures)),
          onOpenSettings(std::move(onOpenSettings)),
          onDownloadModel(std::move(onDownloadModel)) {}

    std::vector<TembraCore::BlockingFailure> failures;  // in display order, one per reason
    std::function<void(TembraCore::BlockingFailure::SettingsPane)> onOpenSettings;
    std::function<void()> onDownloadModel;

    // The card's identity: the case name of its reason.
    static std::string failureID(TembraCore::BlockingFailure::Reason reason);
    // The action's label follows the call to action, whatever the reason.
    static std::string actionKey(const TembraCore::BlockingFailure::CTA& cta);

    UI::View body(UI::Context& context) const override;
};

struct PreflightWarningView final : UI::CompositeView {
    PreflightWarningView(std::vector<TembraCore::PreflightWarning> warnings,
                         std::function<void()> onRecordAnyway, std::function<void()> onCancel)
        : warnings(std::move(warnings)),
          onRecordAnyway(std::move(onRecordAnyway)),
          onCancel(std::move(onCancel)) {}

    std::vector<TembraCore::PreflightWarning> warnings;
    std::function<void()> onRecordAnyway;
    std::function<void()> onCancel;

    // Whether the note that no summary will be written shows.
    static bool notesSummaryUnavailable(const std::vector<TembraCore::PreflightWarning>& warnings);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
