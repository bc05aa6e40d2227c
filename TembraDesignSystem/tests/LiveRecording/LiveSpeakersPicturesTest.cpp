#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/LiveFeed/PreviewSpeakerAssignmentReader.h"
#include "TembraDesignSystem/LiveRecording/LiveSpeakersPane.h"
#include "TembraDesignSystem/LiveRecording/NowLineDuet.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::live_speakers_pictures_test {

using TembraCore::FeedRow;
using TembraCore::Speaker;

// A meeting with the user, a named far voice, an unnamed one and a brief one, with the far side
// speaking now.
struct Meeting {
    Async::ManualClock time;
    std::shared_ptr<LiveFeedModel> feed =
        std::make_shared<LiveFeedModel>(std::optional<std::int64_t>(3), std::nullopt);
    std::shared_ptr<LiveInterimModel> interim =
        std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; }, time);
    std::shared_ptr<PreviewSpeakerAssignmentReader> reader =
        std::make_shared<PreviewSpeakerAssignmentReader>();
    std::shared_ptr<SpeakerAssignmentModel> assignment = std::make_shared<SpeakerAssignmentModel>(
        reader, [] { return std::optional<std::string>("rec-1"); }, std::nullopt, time);

    Meeting() {
        std::vector<FeedRow> rows;
        std::int64_t at = 0;
        auto add = [&](Speaker speaker, std::optional<std::string> voice, int count) {
            for (int i = 0; i < count; ++i, at += 4000)
                rows.emplace_back(static_cast<std::int64_t>(rows.size()), "words", speaker, voice,
                                  false, at, at + 4000);
        };
        add(Speaker::mic, std::nullopt, 6);
        add(Speaker::system, "s1", 12);
        add(Speaker::system, "s2", 9);
        add(Speaker::system, "s3", 2);
        feed->replaceRows(rows, false);
        reader->fixtureLabels = {{"s1", "Ana Lima"}};
        reader->fixturePersonIds = {{"s1", "p-ana"}};
        reader->fixtureEmails = {{"s1", "ana@example.com"}};
        reader->fixtureAttendees = {{std::string("p-ana"), "Ana Lima", false},
                                    {std::string("p-bo"), "Bo Chen", false},
                                    {std::string("p-cy"), "Cy Park", false}};
        run([m = assignment] { return m->reload(); });
        interim->show(InterimLine(Speaker::system, "s2", false, "so the launch moves to",
                                  "next Thursday", at + 1500));
    }
    template <class Make>
    void run(Make make) {
        auto handle = Async::spawn(Async::MainActor::executor(), std::move(make));
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    }
};

struct Picture {
    std::string name;
    double width, height;
    std::string clickTag;  // clicked before the picture is taken
    std::function<UI::View(Meeting&)> scene;
};

UI::View pane(Meeting& m) {
    return UI::View(
        LiveSpeakersPane(m.feed, m.interim, m.assignment, true, LiveSpeakersPane::Variant::roster));
}

TEST(LiveSpeakersPicturesTest, PaneDuetAndPickerInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_LIVE_SPEAKERS_PNG_DIR");
    const std::vector<Picture> pictures{
        {"speakers-pane", 360, 420, "liveSpeakersBriefLink", pane},
        {"speakers-picker", 380, 640, "liveSpeakerAction", pane},
        {"now-line-duet", 560, 220, "",
         [](Meeting& m) {
             return UI::View(NowLineDuet(m.interim, m.feed, m.assignment, false,
                                         NowLineDuet::defaultSilenceDelay));
         }},
    };
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        for (const auto& picture : pictures) {
            Meeting meeting;
            auto scene = applyTheme(
                anchoredPanelHost(picture.scene(meeting).frame(picture.width, picture.height,
                                                               UI::Alignment::topLeading()))
                    .background(UI::Fill(toColor(theme->palette.canvas))),
                *theme);
            UI::HostingWidget widget(scene, nullptr, &meeting.time);
            widget.resize(static_cast<int>(picture.width), static_cast<int>(picture.height));
            widget.render(1);
            auto& host = widget.host();
            if (!picture.clickTag.empty()) {
                const auto tree = host.inspect();
                // The unnamed voice's button: the second row offering one.
                const auto found = tree.findAll(
                    [&](const UI::LaidOutNode& n) { return n.tag == picture.clickTag; });
                ASSERT_FALSE(found.empty()) << picture.name;
                const auto* node = found.back();
                host.click({node->frame.midX(), node->frame.midY()});
                Async::MainActor::executor().runPending();
                host.update();
            }
            widget.render(1);
            meeting.time.advance(std::chrono::seconds(1));
            Async::MainActor::executor().runPending();
            widget.render(1);
            const QImage image = widget.render(2);
            ASSERT_FALSE(image.isNull());
            const auto tree = host.inspect();
            if (picture.name == "speakers-picker") {
                const auto* picker = tree.findTag("personPicker");
                ASSERT_NE(picker, nullptr);
                EXPECT_LE(picker->frame.maxY(), picture.height) << "the picker is shown whole";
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

}  // namespace TembraDesignSystem::live_speakers_pictures_test
