#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraDesignSystem/Chrome/DevicePreferenceBinding.h"
#include "TembraDesignSystem/LiveFeed/PreviewSpeakerAssignmentReader.h"
#include "TembraDesignSystem/LiveRecording/LiveBentoPane.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::live_bento_pane_test {

namespace fs = std::filesystem;
using TembraCore::DevicePreferences;
using TembraCore::FeedRow;
using TembraCore::Speaker;

constexpr UI::Size paneSize{320, 760};

// A preferences file of its own per test, removed afterwards.
struct PreferencesFile {
    fs::path folder;
    PreferencesFile() {
        static std::atomic<int> counter{0};
        folder = fs::temp_directory_path() /
                 ("tembra-bento-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(folder);
    }
    ~PreferencesFile() { fs::remove_all(folder); }
    fs::path file() const { return folder / "preferences.json"; }
};

// What a recording view hands the pane: the models and the three flags bound to the device's
// preferences, with a write re-rendering the host as the window does.
struct Desk {
    Async::ManualClock time;
    std::shared_ptr<LiveFeedModel> feed =
        std::make_shared<LiveFeedModel>(std::optional<std::int64_t>(2), std::nullopt);
    std::shared_ptr<LiveInterimModel> interim =
        std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; }, time);
    std::shared_ptr<DevicePreferences> preferences;
    DevicePreferences::Observation observation;
    UI::ViewHost* host = nullptr;
    int endsReads = 0;
    Theme theme = Theme::light();  // of the header's text

    explicit Desk(const fs::path& file) : preferences(std::make_shared<DevicePreferences>(file)) {
        observation = preferences->observe([this](const std::string&) {
            if (host != nullptr)
                host->invalidate();
        });
    }

    // A meeting (`lecture` false) or a lecture, as the hosts configure the pane.
    LiveBentoPane pane(bool lecture) {
        auto ends = devicePreferenceBinding(preferences, LiveChromeKeys::endsCollapsed, false);
        UI::Binding<bool> countedEnds{[this, ends] {
                                          ++endsReads;
                                          return ends.get();
                                      },
                                      ends.set};
        return LiveBentoPane(
            feed, interim, nullptr, !lecture, lecture,
            lecture ? std::optional<LocalizedKey>(LocalizedKey{"record.speakers.note", {}})
                    : std::nullopt,
            devicePreferenceBinding(preferences, LiveChromeKeys::actionsCollapsed, false),
            devicePreferenceBinding(preferences, LiveChromeKeys::speakersCollapsed, false),
            countedEnds, [this] {
                return UI::Text("Weekly planning")
                    .foregroundColor(toColor(theme.palette.ink))
                    .frame(std::nullopt, 40)
                    .tag("deskHeader");
            });
    }

    std::unique_ptr<UI::ViewHost> show(bool lecture) {
        auto made = Testing::host(applyTheme(UI::View(pane(lecture)), theme), paneSize, &time);
        host = made.get();
        made->update();
        return made;
    }
};

// Whether the card tagged `tag` shows its body.
bool expanded(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* card = tree.findTag(tag);
    if (card == nullptr) {
        return false;
    }
    const auto* body = card->findTag("liveCardBody");
    return body != nullptr && !body->children.empty();
}

TEST(LiveBentoPaneTest, WithNoStoredFlagsEveryShownCardIsExpandedAndTheSpeakersTakeTheRest) {
    PreferencesFile file;
    for (const bool lecture : {false, true}) {
        Desk desk(file.file());
        auto host = desk.show(lecture);
        const auto tree = host->inspect();
        EXPECT_EQ(tree.findTag("liveActionsCard") != nullptr, !lecture);
        EXPECT_EQ(tree.findTag("liveEndsCard") != nullptr, lecture);
        EXPECT_EQ(tree.findTag("liveBentoSpacer"), nullptr) << "no spacer while all are open";
        EXPECT_TRUE(expanded(tree, "liveSpeakersCard"));
        EXPECT_EQ(expanded(tree, "liveActionsCard"), !lecture);
        EXPECT_EQ(expanded(tree, "liveEndsCard"), lecture);

        // The column: header first, padded 16 above and 12 at the sides, cards 12 apart.
        const auto* header = tree.findTag("deskHeader");
        ASSERT_NE(header, nullptr);
        EXPECT_DOUBLE_EQ(header->frame.y, 16);
        const auto* speakers = tree.findTag("liveSpeakersCard");
        EXPECT_DOUBLE_EQ(speakers->frame.x, 12);
        EXPECT_DOUBLE_EQ(speakers->frame.width, paneSize.width - 24);
        EXPECT_GE(speakers->frame.height, LiveBentoPane::speakersMinimumHeight);
        // The speakers card absorbs the free height: the last card ends 16 above the bottom.
        const auto* last = lecture ? tree.findTag("liveEndsCard") : speakers;
        EXPECT_DOUBLE_EQ(last->frame.maxY(), paneSize.height - 16) << lecture;
        if (lecture) {
            EXPECT_DOUBLE_EQ(last->frame.y - speakers->frame.maxY(), 12);
        }
    }
}

TEST(LiveBentoPaneTest, ACollapsedCardBringsTheSpacerEvenTheUnshownActionsCardInALecture) {
    struct Case {
        const char* name;
        bool lecture;
        bool actionsCollapsed;
        bool speakersCollapsed;
        bool spacer;
    };
    const std::vector<Case> cases{
        {"meeting, speakers collapsed", false, false, true, true},
        {"meeting, actions collapsed", false, true, false, true},
        {"lecture, stored actions flag", true, true, false, true},
        {"lecture, nothing collapsed", true, false, false, false},
    };
    for (const auto& c : cases) {
        PreferencesFile file;
        Desk desk(file.file());
        desk.preferences->setBool(LiveChromeKeys::actionsCollapsed, c.actionsCollapsed);
        desk.preferences->setBool(LiveChromeKeys::speakersCollapsed, c.speakersCollapsed);
        auto host = desk.show(c.lecture);
        const auto tree = host->inspect();
        EXPECT_EQ(tree.findTag("liveBentoSpacer") != nullptr, c.spacer) << c.name;
        EXPECT_EQ(tree.findTag("liveActionsCard") != nullptr, !c.lecture) << c.name;
        const auto* speakers = tree.findTag("liveSpeakersCard");
        ASSERT_NE(speakers, nullptr) << c.name;
        EXPECT_EQ(expanded(tree, "liveSpeakersCard"), !c.speakersCollapsed) << c.name;
        if (c.speakersCollapsed) {
            // No minimum and no growth: only its title row, with the cards at the top.
            EXPECT_DOUBLE_EQ(speakers->frame.height,
                             speakers->findTag("liveCardTitleRow")->frame.height)
                << c.name;
            EXPECT_LT(speakers->frame.maxY(), paneSize.height / 2) << c.name;
        } else {
            EXPECT_GE(speakers->frame.height, LiveBentoPane::speakersMinimumHeight) << c.name;
        }
    }
}

TEST(LiveBentoPaneTest, EachCardHoldsItsOwnBodyAndTheLectureEndFlagIsReadOnlyWhenShown) {
    PreferencesFile file;
    Desk meeting(file.file());
    auto meetingHost = meeting.show(false);
    auto tree = meetingHost->inspect();
    EXPECT_EQ(meeting.endsReads, 0) << "no lecture-end card, no read of its flag";
    const auto* empty = tree.findTag("liveActionsCard")->findTag("liveCardInlineEmpty");
    ASSERT_NE(empty, nullptr) << "no action items model: the inline paragraph";
    EXPECT_NE(empty->find([](const UI::LaidOutNode& n) {
        return n.text == Strings::localized({"live.actions.empty.title", {}}) + ". " +
                             Strings::localized({"live.actions.empty.body", {}});
    }),
              nullptr);
    EXPECT_NE(tree.findTag("liveSpeakersCard")->find([](const UI::LaidOutNode& n) {
        return n.kind == "LiveSpeakersPane";
    }),
              nullptr);
    EXPECT_EQ(tree.findTag("liveSpeakersFootnote"), nullptr);
    EXPECT_EQ(tree.findText("SPEAKERS") != nullptr, true);

    Desk lecture(file.file());
    auto lectureHost = lecture.show(true);
    tree = lectureHost->inspect();
    EXPECT_GT(lecture.endsReads, 0);
    const auto* footnote = tree.findTag("liveSpeakersFootnote");
    ASSERT_NE(footnote, nullptr);
    EXPECT_NE(footnote->findText(Strings::localized({"record.speakers.note", {}})), nullptr);
    EXPECT_NE(tree.findTag("liveEndsCard")->findText(Strings::localized({"record.ends.body", {}})),
              nullptr);
}

TEST(LiveBentoPaneTest, ToggledCardsAreStoredAndTheNextPaneOpensThemTheSameWay) {
    PreferencesFile file;
    {
        Desk desk(file.file());
        auto host = desk.show(false);
        for (const char* card : {"liveSpeakersCard", "liveActionsCard"}) {
            const auto* row = host->inspect().findTag(card)->findTag("liveCardTitleRow");
            host->click({row->frame.midX(), row->frame.midY()});
            host->update();
        }
        // The collapsing bodies fade out first.
        desk.time.advance(std::chrono::seconds(1));
        host->update();
        EXPECT_FALSE(expanded(host->inspect(), "liveSpeakersCard"));
        EXPECT_NE(host->inspect().findTag("liveBentoSpacer"), nullptr);
    }
    DevicePreferences stored(file.file());
    EXPECT_EQ(stored.boolValue(LiveChromeKeys::speakersCollapsed), true);
    EXPECT_EQ(stored.boolValue(LiveChromeKeys::actionsCollapsed), true);
    EXPECT_EQ(stored.boolValue(LiveChromeKeys::endsCollapsed), std::nullopt);

    Desk later(file.file());
    auto host = later.show(false);
    const auto tree = host->inspect();
    EXPECT_FALSE(expanded(tree, "liveSpeakersCard"));
    EXPECT_FALSE(expanded(tree, "liveActionsCard"));

    // Opening the speakers again stores false, not a removal: the flag stays the user's choice.
    const auto* row = tree.findTag("liveSpeakersCard")->findTag("liveCardTitleRow");
    host->click({row->frame.midX(), row->frame.midY()});
    host->update();
    EXPECT_TRUE(expanded(host->inspect(), "liveSpeakersCard"));
    EXPECT_EQ(DevicePreferences(file.file()).boolValue(LiveChromeKeys::speakersCollapsed), false);
}

// The pane in a meeting with voices heard, for a person to look at: all cards open, and with the
// speakers collapsed. Kept in TEMBRA_LIVE_BENTO_PNG_DIR when set.
TEST(LiveBentoPanePicturesTest, ExpandedAndSpeakersCollapsedInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_LIVE_BENTO_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        for (const bool speakersCollapsed : {false, true}) {
            PreferencesFile file;
            Desk desk(file.file());
            desk.theme = *theme;
            desk.preferences->setBool(LiveChromeKeys::speakersCollapsed, speakersCollapsed);
            std::vector<FeedRow> rows;
            std::int64_t at = 0;
            for (const auto& [speaker, voice] :
                 std::vector<std::pair<Speaker, std::optional<std::string>>>{
                     {Speaker::mic, std::nullopt},
                     {Speaker::system, "s1"},
                     {Speaker::system, "s2"},
                     {Speaker::system, "s1"}}) {
                for (int i = 0; i < 8; ++i, at += 4000)
                    rows.emplace_back(static_cast<std::int64_t>(rows.size()), "words", speaker,
                                      voice, false, at, at + 4000);
            }
            desk.feed->replaceRows(rows, false);
            auto scene = applyTheme(anchoredPanelHost(UI::View(desk.pane(false)))
                                        .background(UI::Fill(toColor(theme->palette.canvas))),
                                    *theme);
            UI::HostingWidget widget(scene, nullptr, &desk.time);
            desk.host = &widget.host();
            widget.resize(static_cast<int>(paneSize.width), static_cast<int>(paneSize.height));
            widget.render(1);
            desk.time.advance(std::chrono::seconds(1));
            const QImage image = widget.render(2);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(expanded(widget.host().inspect(), "liveSpeakersCard"), !speakersCollapsed);
            const std::string name = std::string("live-pane-") +
                                     (speakersCollapsed ? "speakers-collapsed" : "expanded") +
                                     (theme == &Theme::light() ? "-light" : "-dark") + ".png";
            const auto path = keep != nullptr
                                  ? fs::path(keep) / name
                                  : fs::temp_directory_path() /
                                        ("tembra-" + std::to_string(::getpid()) + "-" + name);
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(fs::file_size(path), 3000u) << name;
            if (keep == nullptr) {
                fs::remove(path);
            }
            desk.host = nullptr;
        }
    }
}

}  // namespace TembraDesignSystem::live_bento_pane_test
