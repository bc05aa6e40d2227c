#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraDesignSystem/Pickers/DuePanel.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace due_panel_test {

using namespace TembraDesignSystem;
using TembraCore::UrgencyBucket;

constexpr std::int64_t seeded = 1773129900000;  // 10 March 2026, mid-morning in Europe

// What the caller saw, in order: "set <value>" / "set none" and "closed".
struct Caller {
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<bool> open = std::make_shared<bool>(true);

    UI::Binding<bool> presented() const {
        auto o = open;
        auto l = log;
        return {[o] { return *o; },
                [o, l](bool v) {
                    if (!v && *o)
                        l->push_back("closed");
                    *o = v;
                }};
    }
    std::function<void(std::optional<std::int64_t>)> onSetDue() const {
        auto l = log;
        return [l](std::optional<std::int64_t> v) {
            l->push_back(v ? "set " + std::to_string(*v) : "set none");
        };
    }
};

TEST(DuePanelTest, ToneAndInkTables) {
    EXPECT_EQ(dueTone(UrgencyBucket::overdue), DueTone::overdue);
    EXPECT_EQ(dueTone(UrgencyBucket::dueToday), DueTone::today);
    for (const auto bucket : {UrgencyBucket::thisWeek, UrgencyBucket::later, UrgencyBucket::none}) {
        EXPECT_EQ(dueTone(bucket), DueTone::plain);
    }
    const auto& p = Theme::light().palette;
    struct Case {
        DueTone tone;
        bool completed;
        TokenColor ink;
    };
    for (const auto& c : std::vector<Case>{{DueTone::overdue, false, p.critical},
                                           {DueTone::today, false, p.caution},
                                           {DueTone::plain, false, p.inkSecondary},
                                           {DueTone::overdue, true, p.inkTertiary},
                                           {DueTone::today, true, p.inkTertiary},
                                           {DueTone::plain, true, p.inkTertiary}}) {
        EXPECT_EQ(DueInk::color(c.tone, c.completed, p), c.ink);
    }
}

TEST(DuePanelTest, CellWeightIsMediumOnlyForAnEmphasizedOpenUrgentItem) {
    const auto& theme = Theme::light();
    struct Case {
        DueTone tone;
        bool completed, emphasized;
        TembraWeight weight;
    };
    for (const auto& c : std::vector<Case>{{DueTone::overdue, false, true, TembraWeight::medium},
                                           {DueTone::today, false, true, TembraWeight::medium},
                                           {DueTone::plain, false, true, TembraWeight::regular},
                                           {DueTone::overdue, false, false, TembraWeight::regular},
                                           {DueTone::overdue, true, true, TembraWeight::regular},
                                           {DueTone::today, true, true, TembraWeight::regular}}) {
        auto host = Testing::host(DueCell("Mar 10", c.tone, c.completed, 12, c.emphasized));
        const auto tree = Testing::settled(*host);
        const auto* text = tree.findText("Mar 10");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(*text->font, theme.tabularFont(12, c.weight));
        if (c.completed) {
            EXPECT_EQ(text->foreground, Testing::color(theme.palette.inkTertiary));
        }
    }
}

TEST(DuePanelTest, DoneWithoutAPickCommitsTheSeedBeforeClosing) {
    Caller caller;
    auto panel = DuePanel(seeded, true, caller.presented(), caller.onSetDue());
    panel.clearLabel = LocalizedKey{"composer.done", {}};
    auto host = Testing::host(panel, {400, 600});
    const auto tree = Testing::settled(*host);
    EXPECT_NE(tree.findTag("dueClearRow"), nullptr);
    const auto* done = tree.findTag("pickerDone");
    ASSERT_NE(done, nullptr);
    host->click({done->frame.midX(), done->frame.midY()});
    EXPECT_EQ(*caller.log, (std::vector<std::string>{"set " + std::to_string(seeded), "closed"}));
}

TEST(DuePanelTest, ClearRowNeedsADateALabelAndTheOwnChrome) {
    struct Case {
        std::string name;
        bool hasDate;
        bool label;
        bool hosted;
        bool rowShown;
    };
    for (const auto& c : std::vector<Case>{{"date and label", true, true, false, true},
                                           {"no date", false, true, false, false},
                                           {"no label", true, false, false, false},
                                           {"hosted", true, true, true, false}}) {
        Caller caller;
        std::optional<DuePanelParts> seen;
        std::function<UI::View(const DuePanelParts&)> layout;
        if (c.hosted) {
            layout = [&seen](const DuePanelParts& parts) {
                seen = parts;
                return parts.month;
            };
        }
        auto panel = DuePanel(seeded, c.hasDate, caller.presented(), caller.onSetDue(), layout);
        if (c.label)
            panel.clearLabel = LocalizedKey{"composer.done", {}};
        auto host = Testing::host(panel, {400, 600});
        const auto tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("dueClearRow") != nullptr, c.rowShown) << c.name;
        if (c.rowShown) {
            const auto* row = tree.findTag("dueClearRow");
            host->click({row->frame.midX(), row->frame.midY()});
            EXPECT_EQ(*caller.log, (std::vector<std::string>{"set none", "closed"})) << c.name;
        }
        if (c.hosted) {
            ASSERT_TRUE(seen);
            EXPECT_EQ(seen->working, seeded);
            EXPECT_TRUE(static_cast<bool>(seen->clear));
            EXPECT_EQ(tree.findTag("pickerDone"), nullptr) << "embedded grid";
        }
    }
}

TEST(DuePanelTest, HostPartsSelectCommitClearAndCancel) {
    for (const bool hasDate : {false, true}) {
        Caller caller;
        std::optional<DuePanelParts> seen;
        auto host = Testing::host(DuePanel(seeded, hasDate, caller.presented(), caller.onSetDue(),
                                           [&seen](const DuePanelParts& parts) {
                                               seen = parts;
                                               return parts.month;
                                           }),
                                  {400, 600});
        Testing::settled(*host);
        ASSERT_TRUE(seen);
        EXPECT_EQ(static_cast<bool>(seen->clear), hasDate);
        seen->select(seeded + 86'400'000);
        Testing::settled(*host);
        EXPECT_EQ(seen->working, seeded + 86'400'000);
        EXPECT_TRUE(caller.log->empty()) << "select commits nothing";
        seen->cancel();
        EXPECT_EQ(*caller.log, std::vector<std::string>{"closed"});
        *caller.open = true;
        seen->done();
        EXPECT_EQ(caller.log->at(1), "set " + std::to_string(seeded + 86'400'000));
    }
}

TEST(DuePanelTest, PhonePanelHandsEveryPieceToTheCallersLayout) {
    constexpr std::int64_t nextDay = seeded + 86'400'000;
    for (const bool hasDate : {false, true}) {
        Caller caller;
        std::optional<PhoneDuePanelParts> seen;
        auto host =
            Testing::host(PhoneDuePanel(seeded, hasDate, caller.presented(), caller.onSetDue(),
                                        [&seen](const PhoneDuePanelParts& parts) {
                                            seen = parts;
                                            return UI::View(parts.month);
                                        }),
                          {400, 600});
        auto tree = Testing::settled(*host);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->selected, seeded);
        EXPECT_EQ(static_cast<bool>(seen->clear), hasDate);
        EXPECT_NE(tree.findTag("pickerPanelEmbedded"), nullptr) << "the grid is always embedded";
        for (const char* absent : {"pickerDone", "quickPickToday", "dueClearRow"}) {
            EXPECT_EQ(tree.findTag(absent), nullptr) << absent;
        }

        seen->select(nextDay);
        tree = Testing::settled(*host);
        EXPECT_EQ(seen->selected, nextDay);
        const auto* day = tree.findTag("pickerDaySelected");
        ASSERT_NE(day, nullptr);
        EXPECT_NE(day->findText("11"), nullptr) << "the grid follows the selected value";
        EXPECT_TRUE(caller.log->empty()) << "select commits nothing";

        seen->cancel();
        EXPECT_EQ(*caller.log, std::vector<std::string>{"closed"});
        *caller.open = true;
        seen->done();
        EXPECT_EQ(*caller.log,
                  (std::vector<std::string>{"closed", "set " + std::to_string(nextDay), "closed"}));
        if (hasDate) {
            *caller.open = true;
            seen->clear();
            EXPECT_EQ(caller.log->at(3), "set none");
            EXPECT_EQ(caller.log->at(4), "closed");
        }
    }
}

}  // namespace due_panel_test
