#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Notices/NoticeDress.h"
#include "TembraDesignSystem/Notices/NoticeHoverState.h"
#include "TembraDesignSystem/Notices/TembraNoticeCard.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace notice_card_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;

TEST(NoticeDressTest, PreferenceThemeAndInjectedDress) {
    struct Case {
        std::optional<std::string_view> stored;
        const Palette* theme;
        NoticeDress worn;
    };
    const Case cases[] = {
        {"dark", &Palette::light(), NoticeDress::charcoal},
        {"light", &Palette::dark(), NoticeDress::light},
        {"system", &Palette::dark(), NoticeDress::charcoal},
        {"system", &Palette::light(), NoticeDress::light},
        {std::nullopt, &Palette::dark(), NoticeDress::charcoal},
        {"Dark", &Palette::light(), NoticeDress::light},  // case matters: counts as system
        {"", &Palette::dark(), NoticeDress::charcoal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveNoticeDress(noticeDressForStoredPreference(c.stored), *c.theme), c.worn)
            << (c.stored ? *c.stored : "none");
    }
    // A theme palette that differs from the dark one in a single token is light.
    Palette almostDark = Palette::dark();
    almostDark.ink.red += 0.01;
    EXPECT_EQ(noticeDress(almostDark), NoticeDress::light);

    for (const auto dress : allNoticeDresses()) {
        EXPECT_EQ(noticeDressFromRawValue(rawValue(dress)), dress);
    }
    for (const auto preference : allNoticeDressPreferences()) {
        EXPECT_EQ(noticeDressPreferenceFromRawValue(rawValue(preference)), preference);
    }
    EXPECT_EQ(allNoticeDressPreferences().front(), NoticeDressPreference::system);
    for (const auto preference : allNoticeDressPreferences()) {
        EXPECT_TRUE(Strings::contains(label(preference).key)) << label(preference).key;
    }
    EXPECT_EQ(label(NoticeDressPreference::dark).key, "settings.notice.dress.dark");
    EXPECT_EQ(NoticeDressPreferences::storageKey, "tembra.notice.dress");
}

TEST(NoticeDressTest, PalettesBordersAndEquality) {
    const auto& charcoal = NoticePalette::charcoal();
    const auto& light = NoticePalette::light();
    EXPECT_FALSE(charcoal.cardBorder);
    EXPECT_EQ(light.cardBorder, TokenColor::rgb255(233, 235, 239));
    EXPECT_FALSE(light.primaryHairline);
    EXPECT_EQ(charcoal.primaryHairline, TokenColor::hex(0xFFFFFF, 0.14));
    EXPECT_EQ(charcoal.quietHairline, TokenColor::hex(0xFFFFFF, 0.08));
    EXPECT_EQ(light.quietHairline, TokenColor::rgb255(233, 235, 239));
    EXPECT_EQ(charcoal.cardFill, TokenColor::rgb255(27, 31, 39));
    EXPECT_EQ(charcoal.shadowColor, TokenColor::rgb255(20, 24, 33, 0.55));
    EXPECT_EQ(light.shadowColor, TokenColor::rgb255(20, 28, 46, 0.2));
    EXPECT_EQ(light.meterInk, TokenColor::rgb255(27, 31, 39));
    auto moved = light;
    moved.shadowY += 1;
    EXPECT_NE(moved, light);
    auto unbordered = light;
    unbordered.cardBorder.reset();
    EXPECT_NE(unbordered, light);
}

TEST(NoticeCardTest, DeadlineMeterWidths) {
    using D = TembraNoticeCard::Deadline;
    struct Case {
        D deadline;
        bool reduceMotion;
        double width;
    };
    const Case cases[] = {
        {{30, 0.9, 60}, true, 190},  {{30, 0.9, 0}, true, 380},
        {{30, 0.9, 1}, true, 380},   {{-1, 0, 60}, true, 0},
        {{5, 0, 60}, false, 380},    {{5, 0.25, 60}, false, 285},
        {{5, 1, 60}, false, 0},      {{5, 1.5, 60}, false, 0},
        {{5, -0.5, 60}, false, 380}, {{5, std::numeric_limits<double>::quiet_NaN(), 60}, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(noticeDeadlineMeterWidth(c.deadline, c.reduceMotion), c.width);
    }
}

struct CardScene {
    std::optional<NoticeMeta> meta;
    std::optional<TembraNoticeCard::Deadline> deadline;
    std::vector<bool> reports;
    int closed = 0;
    std::shared_ptr<NoticeHoverState> hostHover;
};

struct CardView final : UI::CompositeView {
    explicit CardView(std::shared_ptr<CardScene> s) : scene(std::move(s)) {}
    std::shared_ptr<CardScene> scene;
    UI::View body(UI::Context&) const override {
        auto s = scene;
        TembraNoticeCard card;
        card.title = "Design review with the platform team and the two visiting leads";
        card.meta = s->meta;
        card.deadline = s->deadline;
        card.quiet = TembraNoticeCard::Action{
            {"confirm.typed.cancel", {}}, std::nullopt, std::nullopt, [] {}};
        card.overflow = TembraNoticeCard::Overflow{
            {"search.clear", {}}, {ContextMenuItem("Snooze"), ContextMenuItem("Mute")}};
        card.close = TembraNoticeCard::Close{{"search.clear", {}}, [s] { ++s->closed; }};
        card.onEngagementChanged = [s](bool engaged) { s->reports.push_back(engaged); };
        return anchoredPanelHost(noticeOverflowHost(UI::View(card).padding(20))
                                     .environment<TembraNoticeHoveredKey>(s->hostHover)
                                     .frame(500, 400, UI::Alignment::topLeading()));
    }
};

TEST(NoticeCardTest, TitleLinesFollowTheMetaLine) {
    auto heightOf = [](std::optional<NoticeMeta> meta) {
        auto scene = std::make_shared<CardScene>();
        scene->meta = meta;
        auto h = host(CardView(scene), {500, 400});
        return settled(*h).findTag("noticeTitle")->frame.height;
    };
    const double twoLines = heightOf(std::nullopt);
    const double oneLine = heightOf(NoticeMeta{std::nullopt, std::nullopt});
    EXPECT_GT(twoLines, oneLine * 1.5);
    EXPECT_EQ(heightOf(NoticeMeta{"Starts ", "in 5 min"}), oneLine);
}

TEST(NoticeCardTest, LargerTextSizesMoveTheActionsBelowTheTitle) {
    for (const auto size : {DynamicTypeSize::large, DynamicTypeSize::xLarge}) {
        auto scene = std::make_shared<CardScene>();
        auto h = host(UI::View(CardView(scene)).environment<DynamicTypeSizeKey>(size), {500, 400});
        const auto tree = settled(*h);
        const auto title = tree.findTag("noticeTitleColumn")->frame;
        const auto actions = tree.findTag("noticeActions")->frame;
        if (size == DynamicTypeSize::large) {
            EXPECT_GT(actions.x, title.x);
            EXPECT_LT(actions.y, title.maxY());
        } else {
            EXPECT_GE(actions.y, title.maxY() + 12);
        }
    }
}

TEST(NoticeCardTest, MeterUnderReduceMotionAndTheCardsChrome) {
    auto scene = std::make_shared<CardScene>();
    scene->deadline = TembraNoticeCard::Deadline{30, 0.2, 60};
    Theme theme = Theme::light();
    theme.reduceMotion = true;
    auto h = host(applyTheme(CardView(scene), theme), {500, 400});
    const auto tree = settled(*h);
    const auto* meter = tree.findTag("noticeDeadlineMeter");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->frame.width, 190);
    EXPECT_EQ(meter->frame.height, 2);
    const auto* card = tree.findTag("noticeCard");
    EXPECT_EQ(card->frame.width, 380);
    EXPECT_EQ(meter->frame.maxY(), card->frame.maxY());
    EXPECT_EQ(card->accessibilityLabel,
              std::string("Design review with the platform team and the two "
                          "visiting leads"));
    EXPECT_NE(tree.findTag("noticeCardBorder"), nullptr);
}

TEST(NoticeCardTest, EngagementIsReportedOnChangesOnlyAndRevealsTheBadge) {
    auto scene = std::make_shared<CardScene>();
    auto h = host(CardView(scene), {500, 400});
    auto tree = settled(*h);
    EXPECT_TRUE(scene->reports.empty());
    const auto card = tree.findTag("noticeCard")->frame;
    const auto more = tree.findTag("noticeOverflowButton")->frame;
    EXPECT_EQ(tree.findTag("noticeCloseBadge")->opacity, 0);
    // A hidden badge takes no click: the card's corner gets it (pressed without moving the
    // pointer there, which would engage the card and reveal the badge).
    h->pointerPressed({card.x + 2, card.y + 2});
    h->pointerReleased({card.x + 2, card.y + 2});
    EXPECT_EQ(scene->closed, 0);

    h->pointerMoved({card.x + 100, card.y + 10});
    settled(*h);
    h->click({more.x + 5, more.y + 5});  // opens the menu while hovered: nothing more
    tree = settled(*h);
    ASSERT_NE(tree.findText("Snooze"), nullptr);
    h->pointerExited();  // leaving with the menu open: still engaged
    settled(*h);
    h->click({490, 390});  // an outside click lands on the panel's catcher
    tree = settled(*h);
    EXPECT_EQ(tree.findText("Snooze"), nullptr);
    EXPECT_EQ(scene->reports, (std::vector<bool>{true, false}));
}

TEST(NoticeCardTest, TheCloseBadgeFadesUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        auto scene = std::make_shared<CardScene>();
        scene->hostHover = std::make_shared<NoticeHoverState>(false);
        Theme theme = Theme::light();
        theme.reduceMotion = reduce;
        Async::ManualClock clock;
        auto h = host(applyTheme(CardView(scene), theme), {500, 400}, &clock);
        h->update();
        clock.advance(std::chrono::seconds(1));
        h->update();
        // The panel's hover alone (pointer in its margin) engages the card.
        scene->hostHover->setHovered(true);
        scene->hostHover->setHovered(true);
        EXPECT_EQ(scene->hostHover->changeCount(), 1u);
        h->update();
        clock.advance(std::chrono::milliseconds(60));
        const double midway = h->inspect().findTag("noticeCloseBadge")->opacity;
        clock.advance(std::chrono::milliseconds(60));
        const double done = h->inspect().findTag("noticeCloseBadge")->opacity;
        if (reduce) {
            EXPECT_EQ(midway, 1);
        } else {
            EXPECT_GT(midway, 0);
            EXPECT_LT(midway, 1);
        }
        EXPECT_EQ(done, 1);
        EXPECT_EQ(scene->reports, std::vector<bool>{true});
    }
}

// With two overflow requests in one panel only the first is shown, under its button; a click on
// a card's title column runs its body tap.
TEST(NoticeCardTest, TheFirstOverflowRequestIsShownAndTitlesTakeBodyTaps) {
    int dismissed = 0;
    auto requester = [&dismissed](std::string entry) {
        return UI::Fill({}).frame(28, 28).anchorPreference<NoticeOverflowPreferenceKey>(
            [entry, &dismissed](std::vector<NoticeOverflowRequest>& requests, const UI::Rect& r) {
                requests.push_back({r, {ContextMenuItem(entry)}, [&dismissed] { ++dismissed; }});
            });
    };
    auto h = host(
        anchoredPanelHost(
            noticeOverflowHost(UI::VStack(UI::HorizontalAlignment::leading, 100,
                                          {requester("first entry"), requester("second entry")}))
                .frame(400, 400, UI::Alignment::topLeading())),
        {400, 400});
    auto tree = settled(*h);
    ASSERT_NE(tree.findText("first entry"), nullptr);
    EXPECT_EQ(tree.findText("second entry"), nullptr);
    EXPECT_EQ(tree.findTag("contextMenuPanel")->frame.y, 28 + 4);
    h->click({390, 390});
    EXPECT_EQ(dismissed, 1);

    int tapped = 0;
    TembraNoticeCard card;
    card.title = "Tap me";
    card.bodyTap = TembraNoticeCard::BodyTap{{"search.clear", {}}, [&tapped] { ++tapped; }};
    auto cardHost = host(UI::View(card).padding(10), {500, 200});
    const auto title = settled(*cardHost).findTag("noticeTitleColumn")->frame;
    cardHost->click({title.maxX() - 4, title.y + 2});
    EXPECT_EQ(tapped, 1);
}

TEST(NoticeCardTest, DressFromHostOrTheme) {
    struct Case {
        std::optional<NoticeDress> injected;
        const Theme* theme;
        TokenColor fill;
    };
    const Case cases[] = {
        {std::nullopt, &Theme::dark(), NoticePalette::charcoal().cardFill},
        {std::nullopt, &Theme::light(), NoticePalette::light().cardFill},
        {NoticeDress::light, &Theme::dark(), NoticePalette::light().cardFill},
        {NoticeDress::charcoal, &Theme::light(), NoticePalette::charcoal().cardFill},
    };
    for (const auto& c : cases) {
        auto scene = std::make_shared<CardScene>();
        auto h =
            host(applyTheme(UI::View(CardView(scene)).environment<TembraNoticeDressKey>(c.injected),
                            *c.theme),
                 {500, 400});
        const auto tree = settled(*h);
        const auto* card = tree.findTag("noticeCard");
        const auto* fill = card->findTag("noticeCardFill");
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->fill, color(c.fill));
        EXPECT_EQ(tree.findTag("noticeCardBorder") != nullptr,
                  palette(resolveNoticeDress(c.injected, c.theme->palette)).cardBorder.has_value());
    }
}

}  // namespace notice_card_test
