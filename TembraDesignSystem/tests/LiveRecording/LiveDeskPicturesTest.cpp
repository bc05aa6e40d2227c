#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"
#include "TembraDesignSystem/LiveRecording/LiveReadyPanel.h"
#include "TembraDesignSystem/LiveRecording/LiveSessionRail.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::live_desk_pictures_test {

using TembraCore::EventHue;

constexpr std::int64_t nowMs = 1'750'000'000'000;

class Devices final : public InputDeviceReading {
  public:
    Async::Task<std::vector<TembraCore::AudioInputDevice>> devices() const override {
        co_return std::vector<TembraCore::AudioInputDevice>{{"desk", "Desk Microphone"}};
    }
    Async::Task<std::optional<std::string>> defaultInputName() const override {
        co_return std::string("Desk Microphone");
    }
    Async::Channel<std::monostate> changes() const override {
        Async::Channel<std::monostate> none;
        none.finish();
        return none;
    }
};

UI::View readyPane() {
    LiveUpNextProvider upNext = []() -> Async::Task<std::vector<LiveUpNextEvent>> {
        co_return std::vector<LiveUpNextEvent>{{"Quarterly planning with the design team",
                                                nowMs + 12 * 60'000,
                                                nowMs + 72 * 60'000,
                                                "Work",
                                                EventHue::indigo,
                                                [] {},
                                                {}}};
    };
    return UI::View(LiveReadyPane([] {}, upNext, std::make_shared<Devices>(),
                                  [](SettingsSection) {}, [] { return nowMs; }));
}

UI::View sessionRail(bool paused, bool lecture) {
    auto spine = std::make_shared<AudioSpineModel>(0.3f, 0.2f, 754);
    if (lecture) {
        spine->captureDisplay.set(CaptureModeDisplay::resolve(
            TembraCore::CaptureMode::micOnly,
            TembraCore::CaptureDegradation::of(
                TembraCore::CaptureDegradation::Kind::micProducingSilence),
            CapturePlatform::macOS));
    } else {
        spine->echoRiskHint.set(true);
    }
    LiveSessionRailSession session;
    session.title =
        lecture ? "Regression and residuals" : "Quarterly planning with the design team";
    session.clock = spine;
    session.isPaused = paused;
    session.onStop = [] {};
    session.onPauseResume = [] {};
    session.onPopOut = [] {};
    session.onClose = [] {};
    session.onOpenSettingsRoute = [](SettingsSection) {};
    session.onDismissEchoHint = [] {};
    if (lecture) {
        session.lectureIdentity =
            LectureRailIdentity{"STAT 210", "Tue 10:00 – 11:30", EventHue::amber};
    } else {
        session.facts = LiveSessionFacts{
            "Work",          nowMs, nowMs + 60 * 60'000, false, "https://acme.zoom.us/j/123",
            EventHue::indigo};
    }
    static Async::ManualClock modelTime;
    LiveSessionRail rail;
    rail.session = session;
    rail.feedModel = std::make_shared<LiveFeedModel>(std::optional<std::int64_t>(2), std::nullopt);
    rail.interimModel =
        std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; }, modelTime);
    rail.showsActionsCard = !lecture;
    rail.showsLectureEndsCard = lecture;
    if (lecture)
        rail.speakersFootnoteKey = LocalizedKey{"record.speakers.note", {}};
    return UI::View(rail);
}

struct Picture {
    std::string name;
    double width, height;
    std::function<UI::View()> scene;
};

TEST(LiveDeskPicturesTest, ReadyPanelAndSessionRailInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_LIVE_DESK_PNG_DIR");
    const std::vector<Picture> pictures{
        {"ready-panel", 560, 520, readyPane},
        {"rail-meeting-recording", 320, 760, [] { return sessionRail(false, false); }},
        {"rail-meeting-paused", 320, 760, [] { return sessionRail(true, false); }},
        {"rail-lecture-recording", 320, 760, [] { return sessionRail(false, true); }},
        {"rail-lecture-paused", 320, 760, [] { return sessionRail(true, true); }},
    };
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        for (const auto& picture : pictures) {
            Async::ManualClock time;
            auto scene = applyTheme(
                anchoredPanelHost(
                    picture.scene()
                        .frame(picture.width, picture.height, UI::Alignment::topLeading())
                        .background(UI::Fill(toColor(theme->palette.surface)))),
                *theme);
            UI::HostingWidget widget(scene, nullptr, &time);
            widget.resize(static_cast<int>(picture.width), static_cast<int>(picture.height));
            widget.render(1);
            Async::MainActor::executor().runPending();
            widget.render(1);
            time.advance(std::chrono::seconds(1));
            Async::MainActor::executor().runPending();
            const QImage image = widget.render(2);
            ASSERT_FALSE(image.isNull());
            const auto tree = widget.host().inspect();
            if (picture.name == "ready-panel") {
                EXPECT_NE(tree.findTag("upNextRow"), nullptr);
                EXPECT_NE(tree.findTag("micLineText"), nullptr);
            }
            const std::string name =
                picture.name + (theme == &Theme::light() ? "-light" : "-dark") + ".png";
            const auto path = keep != nullptr
                                  ? std::filesystem::path(keep) / name
                                  : std::filesystem::temp_directory_path() /
                                        ("tembra-" + std::to_string(::getpid()) + "-" + name);
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 3000u) << name;
            if (keep == nullptr) {
                std::filesystem::remove(path);
            }
        }
    }
}

}  // namespace TembraDesignSystem::live_desk_pictures_test
