#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Executor.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveFeed/LiveFeedScrollHost.h"
#include "TembraDesignSystem/LiveFeed/LiveFeedView.h"
#include "TembraDesignSystem/LiveFeed/PreviewSpeakerAssignmentReader.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"
#include "TembraDesignSystem/LiveRecording/NowLineDuet.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::live_feed_view_test {

using namespace std::chrono_literals;
using TembraCore::FeedRow;
using TembraCore::Speaker;
using Register = LiveFeedView::InterimRegister;

// The five read utterances of the speech fixtures, as final rows of a meeting: the two sides take
// turns of two rows, the far side with two diarized voices.
std::vector<std::string> utterances() {
    std::ifstream in(std::string(TEMBRA_SOURCE_DIR) +
                     "/../shared/fixtures/speech/librivox/transcription");
    std::vector<std::string> out;
    std::string line;
    const std::regex shape(R"(^<s> (.*) </s> \(.*\)$)");
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_match(line, match, shape)) {
            std::string text = match[1];
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            out.push_back(text + ".");
        }
    }
    if (out.empty()) {
        throw std::runtime_error("the speech fixtures' transcription is missing or unreadable");
    }
    return out;
}

FeedRow fixtureRow(std::int64_t sequence) {
    static const std::vector<std::string> texts = utterances();
    const bool far = (sequence / 2) % 2 == 1;
    std::optional<std::string> voice;
    if (far) {
        voice = (sequence / 4) % 2 == 0 ? "spk-a" : "spk-b";
    }
    const std::int64_t start = sequence * 4000;
    return FeedRow(sequence, texts[static_cast<std::size_t>(sequence) % texts.size()],
                   far ? Speaker::system : Speaker::mic, voice, false, start, start + 3500);
}

struct Rig {
    Async::ManualClock& clock = Testing::clock();
    std::shared_ptr<LiveFeedModel> feed;
    std::shared_ptr<LiveInterimModel> interim;
    std::shared_ptr<PreviewSpeakerAssignmentReader> reader =
        std::make_shared<PreviewSpeakerAssignmentReader>();
    std::shared_ptr<SpeakerAssignmentModel> assignment;
    Async::Channel<FeedRow> stream;
    std::int64_t nextSequence = 0;
    std::unique_ptr<UI::ViewHost> host;

    explicit Rig(Register where = Register::inlined, bool withAssignment = true,
                 std::optional<std::int64_t> otherCount = std::nullopt,
                 std::optional<std::string> otherName = std::nullopt,
                 const Theme& theme = Theme::light(), UI::Size size = {640, 420}) {
        feed = std::make_shared<LiveFeedModel>(otherCount, std::move(otherName));
        interim = std::make_shared<LiveInterimModel>(
            [this] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
            },
            clock);
        if (withAssignment) {
            assignment = std::make_shared<SpeakerAssignmentModel>(
                reader, [] { return std::optional<std::string>("rec-1"); }, std::nullopt, clock);
        }
        feed->subscribe(stream);
        host = Testing::host(anchoredPanelHost(applyTheme(
                                 UI::View(LiveFeedView(feed, interim, assignment, where)), theme)),
                             size, &clock);
        settle();
    }
    ~Rig() {
        host.reset();
        feed->stop();
        Async::MainActor::executor().runPending();
    }
    // Runs the main actor's queue and lays out until nothing moves.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            Async::MainActor::executor().runPending();
            host->update();
        }
    }
    void rows(int count) {
        for (int i = 0; i < count; ++i) {
            stream.yield(fixtureRow(nextSequence++));
        }
        settle();
    }
    // A wheel scroll by the user, then the wheel rests.
    void wheel(double dy) {
        const auto frame = scrollFrame();
        host->scroll({frame.midX(), frame.midY()}, dy);
        settle();
        clock.advance(1s);
        settle();
    }
    UI::LaidOutNode tree() {
        host->update();
        return host->inspect();
    }
    UI::Rect scrollFrame() {
        const auto t = tree();
        const auto* scroll = t.findTag("liveFeedScroll");
        return scroll != nullptr ? scroll->frame : UI::Rect{};
    }
    // Points between the end of the content and the bottom of the visible area.
    double distanceFromEnd() {
        const auto t = tree();
        const auto* column = t.findTag("liveFeedColumn");
        const auto* scroll = t.findTag("liveFeedScroll");
        return column->frame.maxY() - scroll->frame.maxY();
    }
    const UI::LaidOutNode* jumpControl() {
        static UI::LaidOutNode kept;
        kept = tree();
        return kept.findTag("liveFeedJumpToLive");
    }
    std::optional<std::string> jumpCount() {
        static UI::LaidOutNode kept;
        kept = tree();
        const auto* count = kept.findTag("liveFeedJumpCount");
        return count != nullptr ? std::optional<std::string>(count->text) : std::nullopt;
    }
};

TEST(LiveFeedView, FollowsTheLiveEdgeUntilTheUserScrollsUpThenCountsNewRows) {
    Rig rig;
    rig.rows(24);
    EXPECT_NEAR(rig.distanceFromEnd(), 0, 1);
    rig.rows(2);
    EXPECT_NEAR(rig.distanceFromEnd(), 0, 1);
    EXPECT_EQ(rig.jumpControl(), nullptr);

    rig.wheel(-300);
    ASSERT_NE(rig.jumpControl(), nullptr);
    EXPECT_EQ(rig.jumpCount(), std::nullopt);
    const double away = rig.distanceFromEnd();
    EXPECT_GT(away, 250);

    rig.rows(3);
    EXPECT_EQ(rig.jumpCount(), Strings::localized({"transcript.feed.jumpToLive.new %lld", {"3"}}));
    // New rows no longer move the text being read.
    EXPECT_GT(rig.distanceFromEnd(), away + 40);

    // Back to within 24 points of the end: following again, and the count is forgotten.
    rig.wheel(rig.distanceFromEnd() - 10);
    EXPECT_EQ(rig.jumpControl(), nullptr);
    rig.wheel(-300);
    ASSERT_NE(rig.jumpControl(), nullptr);
    EXPECT_EQ(rig.jumpCount(), std::nullopt);
}

TEST(LiveFeedView, AWheelNearTheEndDoesNotLeaveAndADriftRepins) {
    Rig rig;
    rig.rows(24);
    rig.wheel(-20);
    EXPECT_EQ(rig.jumpControl(), nullptr);
    EXPECT_NEAR(rig.distanceFromEnd(), 20, 1);

    // Nobody scrolls while the container shrinks: the feed pins itself to the end again.
    rig.host->setSize({640, 300});
    rig.settle();
    EXPECT_NEAR(rig.distanceFromEnd(), 0, 1);
    EXPECT_EQ(rig.jumpControl(), nullptr);
}

TEST(LiveFeedView, TheJumpControlGlidesBackUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        Theme theme = Theme::light();
        theme.reduceMotion = reduce;
        Rig rig(Register::inlined, true, std::nullopt, std::nullopt, theme);
        rig.rows(24);
        rig.wheel(-400);
        rig.rows(1);
        const auto* jump = rig.jumpControl();
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(rig.jumpCount(),
                  Strings::localized({"transcript.feed.jumpToLive.new %lld", {"1"}}));
        const UI::Point at{jump->frame.midX(), jump->frame.midY()};
        rig.host->click(at);
        rig.host->update();
        EXPECT_EQ(rig.jumpControl(), nullptr);
        if (reduce) {
            EXPECT_NEAR(rig.distanceFromEnd(), 0, 1);
            continue;
        }
        EXPECT_GT(rig.distanceFromEnd(), 100);
        rig.clock.advance(100ms);
        const double midway = rig.distanceFromEnd();
        EXPECT_GT(midway, 1);
        rig.clock.advance(150ms);
        rig.settle();
        EXPECT_NEAR(rig.distanceFromEnd(), 0, 1);
    }
}

TEST(LiveFeedView, OnlyTheInlineRegisterShowsInterimLinesOrTheListeningRow) {
    for (const auto where : {Register::inlined, Register::docked}) {
        Rig rig(where);
        auto tree = rig.tree();
        EXPECT_EQ(tree.findTag("liveFeedListening") != nullptr, where == Register::inlined);
        EXPECT_EQ(tree.findTag("liveFeedTurn"), nullptr);

        rig.rows(2);
        rig.interim->show(InterimLine(Speaker::system, std::string("spk-a"), false,
                                      "We should ship it. Then talk", "about dates", 9000));
        rig.settle();
        tree = rig.tree();
        EXPECT_EQ(tree.findTag("liveFeedListening"), nullptr);
        const auto* row = tree.findTag("interim.system");
        ASSERT_EQ(row != nullptr, where == Register::inlined);
        if (where == Register::docked) {
            continue;
        }
        std::vector<std::string> texts;
        for (const auto* line : row->findAll(
                 [](const UI::LaidOutNode& n) { return n.tag == "liveFeedInterimLine"; })) {
            const auto* text =
                line->find([](const UI::LaidOutNode& t) { return t.kind == "Text"; });
            texts.push_back(text != nullptr ? text->text : "");
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"We should ship it.", "Then talk about dates"}));
        EXPECT_EQ(row->findTag("liveFeedTimestamp"), nullptr);

        // Lines with no edge and no more text leave the feed to the listening hint only while the
        // next final row is awaited, which it no longer is.
        rig.interim->clear(Speaker::system);
        rig.settle();
        EXPECT_EQ(rig.tree().findTag("liveFeedListening"), nullptr);
    }
}

TEST(LiveFeedView, ATappedFarSideChipOpensThePickerAtItWithTheTurnsFirstSequence) {
    Rig rig;
    rig.rows(4);  // two microphone rows, then two rows of spk-a
    auto tree = rig.tree();
    const auto turns =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "liveFeedTurn"; });
    ASSERT_EQ(turns.size(), 2u);
    // The microphone's chip is no button.
    EXPECT_EQ(turns[0]->find([](const UI::LaidOutNode& n) { return n.isButton; }), nullptr);
    const auto* chip = turns[1]->find([](const UI::LaidOutNode& n) { return n.isButton; });
    ASSERT_NE(chip, nullptr);
    rig.host->click({chip->frame.midX(), chip->frame.midY()});
    rig.settle();

    EXPECT_EQ(rig.assignment->activeSubSpeakerId.peek(), std::optional<std::string>("spk-a"));
    EXPECT_EQ(rig.assignment->anchor.peek(), SpeakerAssignAnchor::feedChip("spk-a", 2));
    EXPECT_EQ(rig.assignment->activeBlockSequences.peek(),
              (std::optional<std::vector<std::int64_t>>{{2, 3}}));
    tree = rig.tree();
    const auto* picker = tree.findTag("personPicker");
    ASSERT_NE(picker, nullptr);
    // It hangs below the chip it was opened from.
    EXPECT_GE(picker->frame.minY(), chip->frame.maxY());
}

TEST(LiveFeedView, AssignedNamesAndTheOneOtherAttendeeNameTheChips) {
    Rig rig(Register::inlined, true, 1, std::string("Dana Reyes"));
    rig.rows(8);  // spk-a, then spk-b
    auto names = [&] {
        std::vector<std::string> out;
        const auto tree = rig.tree();
        for (const auto* name :
             tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "speakerChipName"; })) {
            out.push_back(name->text);
        }
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"YOU", "DANA REYES", "YOU", "DANA REYES"}));

    // A block split elsewhere attributes the voices anew; the feed reloads its names.
    rig.reader->fixtureLabels = {{"spk-b", "Ana Lima"}};
    rig.reader->fixturePersonIds = {{"spk-b", "person-1"}};
    TembraCore::NotificationCenter::defaultCenter().post(
        std::string(TembraCore::speakerAttributionsChangedNotification), nullptr,
        {{std::string(TembraCore::SpeakerAttributionNotificationKey::transcriptionId),
          std::string("rec-1")}});
    rig.settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"YOU", "DANA REYES", "YOU", "ANA LIMA"}));
}

TEST(LiveFeedView, WithoutAnAssignmentModelNoChipCanBeTapped) {
    Rig rig(Register::docked, false);
    rig.rows(8);
    TembraCore::NotificationCenter::defaultCenter().post(
        std::string(TembraCore::speakerAttributionsChangedNotification));
    rig.settle();
    const auto tree = rig.tree();
    EXPECT_NE(tree.findTag("liveFeedTurn"), nullptr);
    EXPECT_EQ(tree.find([](const UI::LaidOutNode& n) { return n.isButton; }), nullptr);
}

TEST(LiveFeedView, TimestampsReadMinutesAndSeconds) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {754321, "12:34"}, {59999, "0:59"}, {-5, "0:00"}, {0, "0:00"}, {3600000, "60:00"}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(LiveFeedView::timestampText(ms), text) << ms;
    }
}

TEST(LiveFeedView, TheBodyProbeCountsEvaluations) {
    auto probe = std::make_shared<LiveFeedBodyProbe>();
    auto feed = std::make_shared<LiveFeedModel>(std::nullopt, std::nullopt);
    auto interim = std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; });
    auto host = Testing::host(UI::View(LiveFeedView(feed, interim, nullptr, Register::docked))
                                  .environment<LiveFeedBodyProbeKey>(probe),
                              {400, 300});
    host->update();
    const auto first = probe->evaluations;
    EXPECT_GE(first, 1);
    feed->replaceRows({fixtureRow(0)}, false);
    host->update();
    EXPECT_GT(probe->evaluations, first);
}

// The feed with final turns, the far side's interim line and the jump control after the user
// scrolled up, in both appearances. TEMBRA_LIVEFEED_PNG_DIR keeps the pictures.
TEST(LiveFeedView, PicturesInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_LIVEFEED_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        auto feed = std::make_shared<LiveFeedModel>(std::nullopt, std::nullopt);
        auto interim = std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; }, clock);
        auto reader = std::make_shared<PreviewSpeakerAssignmentReader>();
        reader->fixtureLabels = {{"spk-b", "Ana Lima"}};
        reader->fixturePersonIds = {{"spk-b", "person-1"}};
        auto assignment = std::make_shared<SpeakerAssignmentModel>(
            reader, [] { return std::optional<std::string>("rec-1"); }, std::nullopt, clock);
        std::vector<FeedRow> rows;
        for (int i = 0; i < 14; ++i) {
            rows.push_back(fixtureRow(i));
        }
        feed->replaceRows(rows, false);
        interim->show(InterimLine(Speaker::system, std::string("spk-b"), false,
                                  "Which of them was the more amiable", "remains to", 60000));
        {
            UI::HostingWidget widget(
                anchoredPanelHost(applyTheme(
                    UI::View(LiveFeedView(feed, interim, assignment, Register::inlined)), *theme)),
                nullptr, &clock);
            widget.resize(720, 520);
            widget.render(1);
            Async::MainActor::executor().runPending();
            const std::string name = theme == &Theme::light() ? "light" : "dark";
            const auto save = [&](const QImage& image, const std::string& what) {
                ASSERT_FALSE(image.isNull());
                const auto path =
                    keep != nullptr
                        ? std::filesystem::path(keep) / (what + "-" + name + ".png")
                        : std::filesystem::temp_directory_path() /
                              ("tembra-" + what + "-" + std::to_string(::getpid()) + ".png");
                ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
                EXPECT_GT(std::filesystem::file_size(path), 2000u);
                if (keep == nullptr) {
                    std::filesystem::remove(path);
                }
            };
            // Pinned to the live edge, the interim line last.
            save(widget.render(1), "live-feed");
            EXPECT_NE(widget.host().inspect().findTag("interim.system"), nullptr);

            // Scrolled up while two more rows arrived.
            widget.host().scroll({360, 260}, -160);
            clock.advance(std::chrono::seconds(1));
            widget.render(1);
            auto more = rows;
            more.push_back(fixtureRow(14));
            more.push_back(fixtureRow(15));
            feed->replaceRows(more, false);
            save(widget.render(1), "live-feed-jump");
            EXPECT_NE(widget.host().inspect().findTag("liveFeedJumpCount"), nullptr);
        }
        // As the meeting flow shows it: the docked feed over the now-line duet, the far side
        // speaking and the microphone quiet, at a fixed virtual time.
        {
            interim->show(InterimLine(Speaker::system, std::string("spk-b"), false,
                                      "Which of them was the more amiable", "remains to", 60000));
            UI::FlexFrame fill;
            fill.maxHeight = std::numeric_limits<double>::infinity();
            UI::HostingWidget widget(
                anchoredPanelHost(applyTheme(
                    UI::VStack(UI::HorizontalAlignment::center, 0,
                               {UI::View(LiveFeedView(feed, interim, assignment, Register::docked))
                                    .frame(fill),
                                UI::View(NowLineDuet(interim, feed, assignment, false,
                                                     NowLineDuet::defaultSilenceDelay))}),
                    *theme)),
                nullptr, &clock);
            widget.resize(720, 560);
            widget.render(1);
            Async::MainActor::executor().runPending();
            clock.advance(std::chrono::milliseconds(500));
            const QImage image = widget.render(1);
            const auto tree = widget.host().inspect();
            EXPECT_EQ(tree.findTag("interim.system"), nullptr);
            ASSERT_FALSE(image.isNull());
            const std::string name = theme == &Theme::light() ? "light" : "dark";
            const auto path =
                keep != nullptr
                    ? std::filesystem::path(keep) / ("live-feed-duet-" + name + ".png")
                    : std::filesystem::temp_directory_path() /
                          ("tembra-live-feed-duet-" + std::to_string(::getpid()) + ".png");
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 2000u);
            if (keep == nullptr) {
                std::filesystem::remove(path);
            }
        }
        Async::MainActor::executor().runPending();
    }
}

}  // namespace TembraDesignSystem::live_feed_view_test
