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

}  // namespace meeting_flow_pictures_test
