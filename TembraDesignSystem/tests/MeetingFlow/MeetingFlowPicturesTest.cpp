#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/MeetingFlow/AutoStopToast.h"
#include "TembraDesignSystem/MeetingFlow/DetectionToast.h"
#include "TembraDesignSystem/MeetingFlow/PreflightStateViews.h"
#include "TembraDesignSystem/MeetingFlow/RecoveryPromptPresentation.h"
#include "TembraDesignSystem/MeetingFlow/RecoveryPromptView.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmModal.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmPresentation.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meeting_flow_pictures_test {

using namespace TembraDesignSystem;

UI::View scenes(const Theme& theme) {
    const auto request = UI::Binding<std::optional<StopConfirmRequest>>::constant(
        StopConfirmRequest{"t-1", CaptureRegister::meeting, true});
    UI::View stopScene = tembraModalHost(
        stopConfirm(UI::Text("Live transcript")
                        .foregroundColor(toColor(theme.palette.ink))
                        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity}),
                    request, [] {}));
    UI::View stopping = UI::View(StoppingOverlay()).frame(400, 110);
    UI::View autoStop(AutoStopToast(
        AutoStopToastKind{AutoStopToastKind::Terminal{
            AutoStopToastReason{AutoStopToastReason::Silence{120}}, {12, 0.6, 30}}},
        CaptureRegister::meeting, [] {}, [] {}, [] {}));
    UI::View detection(DetectionToast(
        DetectionToastKind{DetectionToastKind::Countdown{3, 0.4}}, "Design review", std::nullopt,
        std::nullopt, false, [] {}, [] {}));
    return UI::HStack(UI::VerticalAlignment::top, 24,
                      {stopScene.frame(480, 420), UI::VStack(UI::HorizontalAlignment::leading, 16,
                                                             {stopping, autoStop, detection})})
        .padding(20)
        .background(UI::Fill(toColor(theme.palette.surfaceSunken)))
        .environment<TembraThemeKey>(theme);
}

TEST(MeetingFlowPicturesTest, StopQuestionPillAndToastsInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETING_FLOW_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(scenes(*theme), nullptr, &clock);
        widget.resize(980, 480);
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        widget.render(1);
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());
        const auto tree = widget.host().inspect();
        EXPECT_NE(tree.findTag("stopConfirmModal"), nullptr);
        EXPECT_NE(tree.findTag("autoStopToast"), nullptr);
        EXPECT_NE(tree.findTag("detectionToast"), nullptr);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("meeting-flow-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-meeting-flow-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

// A flow standing still in one state, for the pictures.
class StillFlow final : public RecoveryPromptFlow {
  public:
    explicit StillFlow(TembraCore::MeetingFlowState state) : state(std::move(state)) {}
    TembraCore::MeetingFlowState state;
    TembraCore::MeetingFlowState flowState() const override { return state; }
    Async::Task<void> retryRecovery(TembraCore::RecoveryAction) override { co_return; }
    Async::Task<void> dismissRecovery(TembraCore::RecoveryAction) override { co_return; }
};

UI::View recoveryScenes(const Theme& theme) {
    const TembraCore::RecoveryAction action{TembraCore::TranscriptionId{"t-1"}, "Design review"};
    UI::View asking = tembraModalHost(recoveryPrompt(
        UI::Text("Ready to record")
            .foregroundColor(toColor(theme.palette.ink))
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity}),
        std::make_shared<StillFlow>(TembraCore::MeetingFlowState::recoveryPrompt(action))));
    UI::View working(RecoveryPromptView(
        action, RecoveryPromptView::Phase::working, [] {}, [] {}));
    UI::View failed(RecoveryPromptView(
        action, RecoveryPromptView::Phase::failed, [] {}, [] {}));
    UI::View error(RecoverableErrorView(
        TembraCore::MeetingFlowError::summaryFailed, [] {}, [] {}));
    return UI::HStack(UI::VerticalAlignment::top, 24,
                      {asking.frame(480, 420),
                       UI::VStack(UI::HorizontalAlignment::leading, 16, {working, failed}),
                       error.frame(420, 420)})
        .padding(20)
        .background(UI::Fill(toColor(theme.palette.surfaceSunken)))
        .environment<TembraThemeKey>(theme);
}

TEST(MeetingFlowPicturesTest, RecoveryCardPhasesAndErrorViewInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETING_FLOW_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(recoveryScenes(*theme), nullptr, &clock);
        widget.resize(1440, 460);
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        widget.render(1);
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());
        const auto tree = widget.host().inspect();
        EXPECT_EQ(
            tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "recoveryCard"; }).size(),
            3u);
        EXPECT_NE(tree.findTag("recoverableErrorView"), nullptr);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("recovery-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-recovery-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

UI::View preflightScenes(const Theme& theme) {
    using TembraCore::BlockingFailure;
    using TembraCore::PreflightWarning;
    UI::View blocking(PreflightBlockingView(
        {{BlockingFailure::Reason::micPermissionDenied,
          BlockingFailure::CTA::openSystemSettings(BlockingFailure::SettingsPane::microphone)},
         {BlockingFailure::Reason::noModel, BlockingFailure::CTA::downloadModel()}},
        [](BlockingFailure::SettingsPane) {}, [] {}));
    UI::View warning(PreflightWarningView(
        {{PreflightWarning::Reason::summaryGenerationUnavailable,
          PreflightWarning::Degrade::summaryUnavailable}},
        [] {}, [] {}));
    return UI::HStack(UI::VerticalAlignment::top, 24,
                      {blocking.frame(560, 560), warning.frame(560, 560)})
        .padding(20)
        .background(UI::Fill(toColor(theme.palette.surfaceSunken)))
        .environment<TembraThemeKey>(theme);
}

TEST(MeetingFlowPicturesTest, PreflightViewsInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETING_FLOW_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(preflightScenes(*theme), nullptr, &clock);
        widget.resize(1184, 600);
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        widget.render(1);
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());
        const auto tree = widget.host().inspect();
        EXPECT_NE(tree.findTag("preflightFailure.noModel"), nullptr);
        EXPECT_NE(tree.findTag("preflightSummaryNote"), nullptr);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("preflight-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-preflight-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

}  // namespace meeting_flow_pictures_test
