#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/LiveFeed/PreviewSpeakerAssignmentReader.h"
#include "TembraDesignSystem/LiveRecording/LiveSpeakersPane.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::live_speakers_pane_test {

using namespace TembraDesignSystem::Testing;
using TembraCore::FeedRow;
using TembraCore::Speaker;
using Variant = LiveSpeakersPane::Variant;

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized({key, std::move(arguments)});
}

// A recording's feed: `count` rows of `span` ms each for one voice.
struct Feed {
    std::vector<FeedRow> rows;
    std::int64_t clockMs = 0;
    Feed& add(Speaker speaker, std::optional<std::string> voice, int count, std::int64_t span) {
        for (int i = 0; i < count; ++i) {
            rows.emplace_back(static_cast<std::int64_t>(rows.size()), "words", speaker, voice,
                              false, clockMs, clockMs + span);
            clockMs += span;
        }
        return *this;
    }
};

struct Rig {
    std::shared_ptr<LiveFeedModel> feed;
    std::shared_ptr<LiveInterimModel> interim =
        std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; }, clock());
    std::shared_ptr<PreviewSpeakerAssignmentReader> reader =
        std::make_shared<PreviewSpeakerAssignmentReader>();
    std::shared_ptr<SpeakerAssignmentModel> assignment = std::make_shared<SpeakerAssignmentModel>(
        reader, [] { return std::optional<std::string>("rec-1"); }, std::nullopt, clock());
    std::unique_ptr<UI::ViewHost> view;

    explicit Rig(const Feed& rows, std::optional<std::int64_t> otherAttendees = std::nullopt,
                 std::optional<std::string> attendeeName = std::nullopt,
                 Variant variant = Variant::roster)
        : feed(std::make_shared<LiveFeedModel>(otherAttendees, std::move(attendeeName))) {
        feed->replaceRows(rows.rows, false);
        view =
            host(applyTheme(anchoredPanelHost(
                                UI::View(LiveSpeakersPane(feed, interim, assignment, true, variant))
                                    .frame(360, 600)),
                            Theme::light()),
                 {360, 600});
    }
    // Names voices as the reader reads them back.
    void assign(const std::string& voice, const std::string& personId, const std::string& name) {
        reader->fixtureLabels[voice] = name;
        reader->fixturePersonIds[voice] = personId;
        reader->fixtureEmails[voice] = name + "@example.com";
        auto handle =
            Async::spawn(Async::MainActor::executor(), [m = assignment] { return m->reload(); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    }
    UI::LaidOutNode tree() { return settled(*view); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        const auto t = tree();
        for (const auto* n :
             t.findAll([](const UI::LaidOutNode& n) { return n.tag == "liveSpeakerName"; })) {
            const auto* label = n->kind == "Text" ? n : n->find([](const UI::LaidOutNode& c) {
                return c.kind == "Text";
            });
            out.push_back(label->text);
        }
        return out;
    }
    std::string textOf(const std::string& tag) {
        const auto t = tree();
        const auto* node = t.findTag(tag);
        if (node == nullptr)
            return "<none>";
        const auto* label = node->kind == "Text" ? node : node->find([](const UI::LaidOutNode& c) {
            return c.kind == "Text";
        });
        return label != nullptr ? label->text : "<no text>";
    }
    void click(const std::string& tag) {
        const auto t = tree();
        const auto* node = t.findTag(tag);
        ASSERT_NE(node, nullptr) << tag;
        view->click({node->frame.midX(), node->frame.midY()});
        Async::MainActor::executor().runPending();
        view->update();
    }
};

TEST(LiveSpeakersPaneTest, BriefVoiceKeysByCountAndState) {
    struct Case {
        std::int64_t hidden;
        bool revealed;
        std::string sentence, link;
    };
    const std::vector<Case> cases = {
        {1, false, "live.speakers.briefVoiceHidden %lld", "live.speakers.briefVoices.show"},
        {3, false, "live.speakers.briefVoicesHidden %lld", "live.speakers.briefVoices.show"},
        {1, true, "live.speakers.briefVoiceShown %lld", "live.speakers.briefVoices.hide"},
        {2, true, "live.speakers.briefVoicesShown %lld", "live.speakers.briefVoices.hide"},
    };
    for (const auto& c : cases) {
        const auto sentence = LiveSpeakersBriefVoicesFoot::sentenceKey(c.hidden, c.revealed);
        EXPECT_EQ(sentence.key, c.sentence);
        EXPECT_EQ(sentence.arguments, std::vector<std::string>{std::to_string(c.hidden)});
        EXPECT_EQ(LiveSpeakersBriefVoicesFoot::linkKey(c.revealed).key, c.link);
        EXPECT_TRUE(Strings::contains(c.sentence)) << c.sentence;
        EXPECT_TRUE(Strings::contains(c.link)) << c.link;
    }
}

TEST(LiveSpeakersPaneTest, BriefVoicesHideUntilTheLinkShowsThem) {
    Feed rows;
    rows.add(Speaker::system, "a", 2, 1000).add(Speaker::system, "b", 7, 6000);
    Rig rig(rows);

    EXPECT_TRUE(rig.names().empty());
    EXPECT_EQ(rig.tree().findTag("liveSpeakersCount"), nullptr) << "no count without rows";
    EXPECT_EQ(rig.tree().findTag("liveSpeakersEmpty"), nullptr) << "voices were heard";
    EXPECT_EQ(rig.textOf("liveSpeakersBriefSentence"),
              text("live.speakers.briefVoicesHidden %lld", {"2"}));
    EXPECT_EQ(rig.textOf("liveSpeakersBriefLink"), text("live.speakers.briefVoices.show"));

    ASSERT_NO_FATAL_FAILURE(rig.click("liveSpeakersBriefLink"));
    EXPECT_EQ(rig.names(),
              (std::vector<std::string>{text("transcript.speaker.diarized %lld", {"2"}),
                                        text("transcript.speaker.diarized %lld", {"1"})}))
        << "listed in evidence order";
    EXPECT_EQ(rig.textOf("liveSpeakersCount"), text("live.speakers.count %lld", {"2"}));
    EXPECT_EQ(rig.textOf("liveSpeakersBriefSentence"),
              text("live.speakers.briefVoicesShown %lld", {"2"}));
    EXPECT_EQ(rig.textOf("liveSpeakersBriefLink"), text("live.speakers.briefVoices.hide"));
    EXPECT_EQ(rig.textOf("liveSpeakersUnassigned"),
              text("live.speakers.speakersUnassigned %lld", {"2"}));

    ASSERT_NO_FATAL_FAILURE(rig.click("liveSpeakersBriefLink"));
    EXPECT_TRUE(rig.names().empty());

    // The desk variant never reveals them and has no foot.
    Rig desk(rows, std::nullopt, std::nullopt, Variant::desk);
    EXPECT_TRUE(desk.names().empty());
    EXPECT_EQ(desk.tree().findTag("liveSpeakersFoot"), nullptr);
}

TEST(LiveSpeakersPaneTest, UnassignedCountKeys) {
    EXPECT_EQ(LiveSpeakersPane::unassignedKey(0), std::nullopt);
    EXPECT_EQ(LiveSpeakersPane::unassignedKey(1),
              (LocalizedKey{"live.speakers.speakerUnassigned %lld", {"1"}}));
    EXPECT_EQ(LiveSpeakersPane::unassignedKey(4),
              (LocalizedKey{"live.speakers.speakersUnassigned %lld", {"4"}}));

    Feed rows;
    rows.add(Speaker::mic, std::nullopt, 3, 2000)
        .add(Speaker::system, "a", 8, 1000)
        .add(Speaker::system, "b", 8, 1000)
        .add(Speaker::mic, "m1", 9, 1000);
    Rig rig(rows);
    EXPECT_EQ(rig.textOf("liveSpeakersUnassigned"),
              text("live.speakers.speakersUnassigned %lld", {"2"}))
        << "a microphone-side cluster is never counted";
    rig.assign("a", "p-ana", "Ana Lima");
    EXPECT_EQ(rig.textOf("liveSpeakersUnassigned"),
              text("live.speakers.speakerUnassigned %lld", {"1"}));
    rig.assign("b", "p-bo", "Bo Chen");
    EXPECT_EQ(rig.tree().findTag("liveSpeakersFoot"), nullptr) << "nothing left to say";
}

TEST(LiveSpeakersPaneTest, RowsNameTheirVoicesAndOnlyFarVoicesAreAssignable) {
    Feed rows;
    rows.add(Speaker::mic, std::nullopt, 2, 1000).add(Speaker::system, "a", 8, 1000);
    // A one-to-one meeting names the unnamed far voice after the other attendee.
    Rig rig(rows, 1, std::string("Dana Reyes"));
    auto tree = rig.tree();
    EXPECT_EQ(rig.names(),
              (std::vector<std::string>{text("transcript.speaker.you"), "Dana Reyes"}));
    const auto rowsShown =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "liveSpeakerRow"; });
    ASSERT_EQ(rowsShown.size(), 2u);
    EXPECT_EQ(rowsShown[0]->findTag("liveSpeakerAction"), nullptr) << "the microphone is you";
    const auto* farName = rowsShown[1]->findTag("liveSpeakerName");
    const auto* farText =
        farName->kind == "Text"
            ? farName
            : farName->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
    EXPECT_EQ(farText->foreground, color(Theme::light().palette.ink));
    ASSERT_TRUE(farText->font.has_value());
    EXPECT_EQ(farText->font->weight, Theme::light().font(12, TembraWeight::semibold).weight);
    EXPECT_NE(rowsShown[1]->findTag("liveSpeakerAction"), nullptr) << "still offered for naming";
    EXPECT_EQ(rowsShown[1]->findText(text("live.speakers.assign")) != nullptr, true);

    // Two other attendees: the voice goes by its number, drawn as unnamed.
    Rig many(rows, 2, std::string("Dana Reyes"));
    EXPECT_EQ(many.names(),
              (std::vector<std::string>{text("transcript.speaker.you"),
                                        text("transcript.speaker.diarized %lld", {"1"})}));

    // An assigned voice is labelled and tinted by its person, and offers a change.
    rig.assign("a", "p-ana", "Ana Lima");
    tree = rig.tree();
    EXPECT_EQ(rig.names(), (std::vector<std::string>{text("transcript.speaker.you"), "Ana Lima"}));
    EXPECT_NE(tree.findText(text("live.speakers.edit")), nullptr);
}

TEST(LiveSpeakersPaneTest, AssignOpensThePickerUnderTheRow) {
    Feed rows;
    rows.add(Speaker::system, "a", 8, 1000);
    Rig rig(rows);
    ASSERT_NO_FATAL_FAILURE(rig.click("liveSpeakerAction"));
    Async::MainActor::executor().runUntil(
        [&] { return rig.assignment->anchor.peek().has_value(); });
    EXPECT_EQ(rig.assignment->anchor.peek(), SpeakerAssignAnchor::rosterRow("a"));
    EXPECT_EQ(rig.assignment->activeBlockSequences.peek(), std::nullopt);
    const auto tree = rig.tree();
    const auto* picker = tree.findTag("personPicker");
    const auto* button = tree.findTag("liveSpeakerAction");
    ASSERT_NE(picker, nullptr);
    EXPECT_NEAR(picker->frame.y, button->frame.maxY() + 4, 0.5);
}

TEST(LiveSpeakersPaneTest, DeskRowsCarryASecondLine) {
    Feed rows;
    rows.add(Speaker::mic, std::nullopt, 2, 1000)
        .add(Speaker::system, "a", 8, 1000)
        .add(Speaker::system, "b", 8, 1000);
    Rig rig(rows, std::nullopt, std::nullopt, Variant::desk);
    rig.assign("a", "p-ana", "Ana Lima");
    std::vector<std::string> sublines;
    const auto tree = rig.tree();
    for (const auto* n :
         tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "liveSpeakerSubline"; })) {
        const auto* label =
            n->kind == "Text" ? n
                              : n->find([](const UI::LaidOutNode& c) { return c.kind == "Text"; });
        sublines.push_back(label->text);
    }
    EXPECT_EQ(sublines,
              (std::vector<std::string>{text("live.speakers.you.subline"), "Ana Lima@example.com",
                                        text("live.speakers.unassigned.subline")}));
}

TEST(LiveSpeakersPaneTest, AccessibilityTextSizePutsTheButtonUnderTheName) {
    Feed rows;
    rows.add(Speaker::system, "a", 8, 1000);
    Rig rig(rows);
    const Theme large = Theme::forColorScheme(UI::ColorScheme::light, false,
                                              FontScale::pinned(DynamicTypeSize::accessibility2));
    rig.view->setRoot(applyTheme(
        anchoredPanelHost(
            UI::View(LiveSpeakersPane(rig.feed, rig.interim, rig.assignment, true, Variant::roster))
                .frame(360, 600)),
        large));
    const auto tree = rig.tree();
    const auto* name = tree.findTag("liveSpeakerName");
    const auto* button = tree.findTag("liveSpeakerAction");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->frame.y, name->frame.maxY());

    const auto regular = Rig(rows).tree();
    EXPECT_LT(regular.findTag("liveSpeakerAction")->frame.y,
              regular.findTag("liveSpeakerName")->frame.maxY())
        << "beside the name at regular sizes";
}

TEST(LiveSpeakersPaneTest, EmptyWithoutVoices) {
    Rig rig(Feed{});
    const auto tree = rig.tree();
    EXPECT_NE(tree.findTag("liveSpeakersEmpty"), nullptr);
    EXPECT_NE(tree.findTag("liveSpeakersTitle"), nullptr);
    EXPECT_EQ(tree.findTag("liveSpeakersCount"), nullptr);
    EXPECT_EQ(tree.findTag("liveSpeakersFoot"), nullptr);
}

TEST(LiveSpeakersPaneTest, SpeakingDotFollowsTheInterimLine) {
    Feed rows;
    rows.add(Speaker::mic, std::nullopt, 2, 1000);
    Rig rig(rows);
    EXPECT_NE(rig.tree().findTag("speakingDotOff"), nullptr);
    rig.interim->show(InterimLine::settled(Speaker::mic, std::nullopt, false, "hello", 2500));
    EXPECT_NE(rig.tree().findTag("speakingDotOn"), nullptr);
    rig.interim->clear(Speaker::mic);
    EXPECT_EQ(rig.tree().findTag("speakingDotOn"), nullptr);
}

}  // namespace TembraDesignSystem::live_speakers_pane_test
