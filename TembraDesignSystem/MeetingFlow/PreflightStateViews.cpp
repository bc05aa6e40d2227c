#include "TembraDesignSystem/MeetingFlow/PreflightStateViews.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace preflight_state_views_detail {

using TembraCore::BlockingFailure;

struct FailureWording {
    IconName icon;
    const char* title;
    const char* message;
};

FailureWording wording(BlockingFailure::Reason reason) {
    switch (reason) {
        case BlockingFailure::Reason::micPermissionDenied:
            return {IconName::micoff, "preflight.mic.title", "preflight.mic.body"};
        case BlockingFailure::Reason::noModel:
            return {IconName::download, "preflight.model.title", "preflight.model.body"};
        case BlockingFailure::Reason::noCaptureSource:
            return {IconName::micoff, "preflight.noSource.title", "preflight.noSource.body"};
        case BlockingFailure::Reason::diskFull:
            return {IconName::warn, "preflight.disk.title", "preflight.disk.body"};
    }
    return {IconName::warn, "preflight.disk.title", "preflight.disk.body"};
}

}  // namespace preflight_state_views_detail

std::string PreflightBlockingView::failureID(TembraCore::BlockingFailure::Reason reason) {
    using Reason = TembraCore::BlockingFailure::Reason;
    switch (reason) {
        case Reason::micPermissionDenied:
            return "micPermissionDenied";
        case Reason::noModel:
            return "noModel";
        case Reason::noCaptureSource:
            return "noCaptureSource";
        case Reason::diskFull:
            return "diskFull";
    }
    return "diskFull";
}

std::string PreflightBlockingView::actionKey(const TembraCore::BlockingFailure::CTA& cta) {
    using CTA = TembraCore::BlockingFailure::CTA;
    if (cta.kind == CTA::Kind::downloadModel) {
        return "preflight.model.cta";
    }
    return cta.pane == TembraCore::BlockingFailure::SettingsPane::storage ? "preflight.disk.cta"
                                                                          : "preflight.mic.cta";
}

UI::View PreflightBlockingView::body(UI::Context& context) const {
    namespace D = preflight_state_views_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> cards;
    for (const TembraCore::BlockingFailure& failure : failures) {
        const D::FailureWording words = D::wording(failure.reason);
        const auto cta = failure.cta;
        const auto openSettings = onOpenSettings;
        const auto downloadModel = onDownloadModel;
        StateAction action{
            LocalizedKey{actionKey(cta), {}}, [cta, openSettings, downloadModel] {
                if (cta.kind == TembraCore::BlockingFailure::CTA::Kind::downloadModel) {
                    if (downloadModel) {
                        downloadModel();
                    }
                } else if (openSettings) {
                    openSettings(cta.pane);
                }
            }};
        cards.push_back(UI::View(DegradedState(words.icon, LocalizedKey{words.title, {}},
                                               LocalizedKey{words.message, {}}, false,
                                               std::move(action), TembraButton::Role::primary))
                            .tag("preflightFailure." + failureID(failure.reason)));
    }
    return UI::VStack(UI::HorizontalAlignment::center, 32, std::move(cards))
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity})
        .background(UI::Fill(toColor(theme.palette.surface)))
        .tag("preflightBlockingView");
}

bool PreflightWarningView::notesSummaryUnavailable(
    const std::vector<TembraCore::PreflightWarning>& warnings) {
    return std::any_of(warnings.begin(), warnings.end(), [](const auto& warning) {
        return warning.degrade == TembraCore::PreflightWarning::Degrade::summaryUnavailable;
    });
}

UI::View PreflightWarningView::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> stack{
        UI::View(DegradedState(IconName::mic, LocalizedKey{"preflight.micOnly.title", {}},
                               LocalizedKey{"preflight.micOnly.body", {}}, false, std::nullopt,
                               TembraButton::Role::primary))};
    if (notesSummaryUnavailable(warnings)) {
        stack.push_back(
            UI::Text(Strings::localized(LocalizedKey{"preflight.summaryUnavailable.note", {}}))
                .font(theme.font(11, TembraWeight::regular))
                .foregroundColor(toColor(theme.palette.inkTertiary))
                .multilineAlignment(UI::HorizontalAlignment::center)
                .lineLimit(std::nullopt)
                .tag("preflightSummaryNote"));
    }
    const auto button = [](const char* key, TembraButton::Role role, std::function<void()> act,
                           const char* tag) {
        return UI::View(TembraButton(LocalizedKey{key, {}}, role, TembraButton::Size::sm,
                                     std::nullopt, false, false, std::move(act)))
            .tag(tag);
    };
    stack.push_back(UI::HStack(
        UI::VerticalAlignment::center, 8,
        {button("preflight.micOnly.cancel", TembraButton::Role::ghost, onCancel, "preflightCancel"),
         button("preflight.micOnly.recordAnyway", TembraButton::Role::secondary, onRecordAnyway,
                "preflightRecordAnyway")}));
    return UI::VStack(UI::HorizontalAlignment::center, 20, std::move(stack))
        .frame(UI::FlexFrame{.maxWidth = 460})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity})
        .padding(32)
        .background(UI::Fill(toColor(theme.palette.surface)))
        .tag("preflightWarningView");
}

}  // namespace TembraDesignSystem
