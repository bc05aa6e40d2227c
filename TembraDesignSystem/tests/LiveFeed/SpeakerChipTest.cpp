#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraDesignSystem/LiveFeed/SpeakerChip.h"
#include "TembraDesignSystem/LiveFeed/SpeakerDisplay.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::speaker_chip_test {

using TembraCore::Speaker;
using Surface = SpeakerDisplay::Surface;

DisplayText key(std::string k, std::vector<std::string> arguments = {}) {
    return DisplayText::catalog({std::move(k), std::move(arguments)});
}

TEST(SpeakerDisplay, DisplayNameTakesTheFirstMatchingRule) {
    struct Case {
        Speaker speaker;
        Surface surface;
        std::optional<std::string> name;
        std::optional<std::int64_t> ordinal;
        bool pending;
        DisplayText expected;
    };
    const std::vector<Case> cases = {
        {Speaker::mic, Surface::feed, "Ana Lima", 2, true, key("transcript.speaker.you")},
        {Speaker::mic, Surface::transcript, std::nullopt, std::nullopt, false,
         key("transcript.speaker.you")},
        {Speaker::system, Surface::feed, "Ana Lima", 2, true, DisplayText::verbatim("Ana Lima")},
        {Speaker::system, Surface::feed, "   ", 4, false, DisplayText::verbatim("   ")},
        {Speaker::system, Surface::feed, "", 3, false,
         key("transcript.speaker.diarized %lld", {"3"})},
        {Speaker::system, Surface::transcript, std::nullopt, 3, true,
         key("transcript.speaker.diarized %lld", {"3"})},
        {Speaker::system, Surface::feed, std::nullopt, std::nullopt, true,
         key("transcript.speaker.pending")},
        {Speaker::system, Surface::transcript, std::nullopt, std::nullopt, false,
         key("transcript.speaker.otherSide")},
        {Speaker::system, Surface::feed, std::nullopt, std::nullopt, false,
         key("transcript.speaker.others")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerDisplay::displayName(c.speaker, c.surface, c.name, c.ordinal, c.pending),
                  c.expected)
            << c.name.value_or("<none>") << " " << c.ordinal.value_or(-1);
        if (const auto* catalog = std::get_if<DisplayText::Catalog>(&c.expected.value)) {
            EXPECT_TRUE(Strings::contains(catalog->key.key)) << catalog->key.key;
        }
    }
}

TEST(SpeakerDisplay, InitialsFromNameOrdinalOrLeg) {
    struct Case {
        Speaker speaker;
        std::optional<std::string> name;
        std::optional<std::int64_t> ordinal;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Speaker::mic, "ana lima", std::nullopt, "AL"},
        {Speaker::mic, std::nullopt, std::nullopt, "YO"},
        {Speaker::mic, "   ", std::nullopt, "YO"},
        {Speaker::system, std::nullopt, 3, "S3"},
        {Speaker::system, std::nullopt, 99, "S99"},
        {Speaker::system, std::nullopt, 123, "S12"},
        {Speaker::system, "   ", 7, "S7"},
        {Speaker::system, std::nullopt, std::nullopt, "\u00B7\u00B7"},
        {Speaker::system, "maria da silva", 1, "MD"},
        {Speaker::system, "  zoë  ", std::nullopt, "Z"},
        // A whole user-perceived character: the flag is two code points, one character.
        {Speaker::system, "\U0001F1EB\U0001F1F7 team", std::nullopt, "\U0001F1EB\U0001F1F7T"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerDisplay::initials(c.speaker, c.name, c.ordinal), c.expected)
            << c.name.value_or("<none>");
    }
    EXPECT_EQ(SpeakerDisplay::initials(std::optional<std::string>{}), std::nullopt);
    EXPECT_EQ(SpeakerDisplay::initials(std::optional<std::string>{""}), std::nullopt);
    EXPECT_EQ(SpeakerDisplay::initials(std::optional<std::string>{"   "}), std::nullopt);
}

TEST(SpeakerDisplay, OnlyAnAssignedFarSideVoiceIsTintedAndAlwaysAlike) {
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        const auto& palette = theme->palette;
        ASSERT_EQ(palette.data.size(), 6u);
        EXPECT_EQ(SpeakerDisplay::tint(Speaker::mic, "person-1", palette), std::nullopt);
        EXPECT_EQ(SpeakerDisplay::tint(Speaker::system, std::nullopt, palette), std::nullopt);
        for (const std::string id : {"person-1", "person-2", "7c1f-beta", ""}) {
            const auto tint = SpeakerDisplay::tint(Speaker::system, id, palette);
            ASSERT_TRUE(tint.has_value());
            EXPECT_EQ(*tint, palette.data[static_cast<std::size_t>(
                                 TembraCore::DeterministicTint::tintIndex(id))]);
            EXPECT_EQ(SpeakerDisplay::tint(Speaker::system, id, palette), tint);
        }
    }
}

UI::View chip(SpeakerChip::Variant variant, std::function<void()> onTap,
              Speaker speaker = Speaker::system,
              std::optional<std::string> person = std::string("person-9")) {
    return applyTheme(UI::View(SpeakerChip(speaker, "spk_1", 2, std::nullopt, std::move(person),
                                           false, variant, std::move(onTap)))
                          .padding(40),
                      Theme::light());
}

const UI::LaidOutNode& tagged(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    EXPECT_NE(node, nullptr) << tag;
    static const UI::LaidOutNode none;
    return node != nullptr ? *node : none;
}

TEST(SpeakerChip, FeedChipWithAnActionHoversWithHintWashAndRunsItsTap) {
    const auto& p = Palette::light();
    int taps = 0;
    auto host = Testing::host(chip(SpeakerChip::Variant::feed, [&] { ++taps; }));
    auto tree = Testing::settled(*host);
    const auto& name = tagged(tree, "speakerChipName");
    EXPECT_EQ(name.text, "SPEAKER 2");
    EXPECT_EQ(name.foreground, Testing::color(p.inkSecondary));
    ASSERT_TRUE(name.font.has_value());
    EXPECT_DOUBLE_EQ(name.font->tracking, 0.6);
    EXPECT_EQ(tagged(tree, "speakerChipAvatar").find([](const UI::LaidOutNode& n) {
        return n.text == "S2";
    }) != nullptr,
              true);
    EXPECT_EQ(tree.findTag("speakerChipHint"), nullptr);
    EXPECT_EQ(Testing::washFill(tagged(tree, "speakerChipWash")),
              Testing::color(TokenColor::clear()));
    const auto* button = tree.find([](const UI::LaidOutNode& n) { return n.isButton; });
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibilityLabel, Strings::localized({"transcript.assign.chip.help", {}}));

    // The wash reaches 8 points beyond the label sideways and 2 above and below.
    const auto wash = tagged(tree, "speakerChipWash").frame;
    const auto avatar = tagged(tree, "speakerChipAvatar").frame;
    EXPECT_DOUBLE_EQ(avatar.minX() - wash.minX(), 8);

    host->pointerMoved({wash.midX(), wash.midY()});
    tree = Testing::settled(*host);
    EXPECT_EQ(tagged(tree, "speakerChipName").foreground, Testing::color(p.ink));
    EXPECT_EQ(tagged(tree, "speakerChipHint").foreground, Testing::color(p.inkTertiary));
    EXPECT_EQ(Testing::washFill(tagged(tree, "speakerChipWash")), Testing::color(p.surfaceHover));
    host->click({wash.minX() + 2, wash.minY() + 1});
    EXPECT_EQ(taps, 1);
    host->pointerExited();
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("speakerChipHint"), nullptr);
}

TEST(SpeakerChip, WithoutAnActionOrInTheTranscriptThereIsNoHint) {
    const auto& p = Palette::light();
    auto plain = Testing::host(chip(SpeakerChip::Variant::feed, {}, Speaker::mic));
    auto tree = Testing::settled(*plain);
    EXPECT_EQ(tree.find([](const UI::LaidOutNode& n) { return n.isButton; }), nullptr);
    EXPECT_EQ(tree.findTag("speakerChipWash"), nullptr);
    const auto name = tagged(tree, "speakerChipName");
    plain->pointerMoved({name.frame.midX(), name.frame.midY()});
    tree = Testing::settled(*plain);
    EXPECT_EQ(tree.findTag("speakerChipHint"), nullptr);
    EXPECT_EQ(tagged(tree, "speakerChipName").text, "YOU");
    // An assigned microphone leg keeps the avatar's own colours.
    const auto* circle = tree.findTag("avatarCircle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->fill, Testing::color(p.surfaceSunken));

    auto transcript = Testing::host(chip(SpeakerChip::Variant::transcript, [] {}));
    tree = Testing::settled(*transcript);
    const auto& transcriptName = tagged(tree, "speakerChipName");
    EXPECT_EQ(transcriptName.text, "Speaker 2");
    EXPECT_EQ(transcriptName.foreground, Testing::color(p.ink));
    const auto wash = tagged(tree, "speakerChipWash").frame;
    transcript->pointerMoved({wash.midX(), wash.midY()});
    tree = Testing::settled(*transcript);
    EXPECT_EQ(tree.findTag("speakerChipHint"), nullptr);
    // The assigned far-side voice is drawn in its person's slot with inverse ink.
    const auto tint = SpeakerDisplay::tint(Speaker::system, "person-9", p);
    EXPECT_EQ(tagged(tree, "avatarCircle").fill, Testing::color(*tint));
    EXPECT_EQ(tagged(tree, "avatarInitials").foreground, Testing::color(p.inkInverse));
}

}  // namespace TembraDesignSystem::speaker_chip_test
