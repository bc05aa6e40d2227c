#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TembraDesignSystem/Controls/TembraSegment.h"
#include "TembraDesignSystem/Menus/ListContextCatcher.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Rows/PropRows.h"
#include "TembraDesignSystem/Rows/RowDeleteAffordance.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/Rows/TembraAddRow.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace row_controls_test {

using namespace TembraDesignSystem;
using Testing::color;

UI::View topLeading(UI::View content, double width = 300, double height = 300) {
    return UI::VStack(UI::HorizontalAlignment::leading, 0, {std::move(content), UI::Spacer()})
        .frame(width, height, UI::Alignment::topLeading());
}

struct Counter {
    int deletes = 0;
    int edits = 0;
    bool panelOpenAtDelete = false;
};

UI::View deletableRow(int i, std::shared_ptr<Counter> counter, double inset = 0) {
    auto content = UI::Text("Row " + std::to_string(i))
                       .frame(UI::FlexFrame{std::nullopt, std::nullopt,
                                            std::numeric_limits<double>::infinity(), 30, 30, 30,
                                            UI::Alignment::leading()})
                       .tag("content" + std::to_string(i));
    return rowDeleteAffordance(
               content, [counter] { ++counter->deletes; }, {}, inset)
        .tag("row" + std::to_string(i));
}

std::vector<double> buttonOpacities(const UI::LaidOutNode& tree) {
    std::vector<double> out;
    for (const auto* button :
         tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "rowDeleteButton"; })) {
        out.push_back(button->opacity);
    }
    return out;
}

TEST(RowDeleteAffordanceTest, SlotKeepsItsRoomShownOrNot) {
    for (double inset : {0.0, 20.0}) {
        auto counter = std::make_shared<Counter>();
        auto host = Testing::host(topLeading(deletableRow(0, counter, inset)));
        auto tree = host->inspect();
        const auto row = tree.findTag("row0")->frame;
        const auto slot = tree.findTag("rowDeleteSlot")->frame;
        EXPECT_EQ(slot.width, 20);
        EXPECT_EQ(slot.maxX(), row.maxX() - inset);
        EXPECT_EQ(tree.findTag("content0")->frame.width, 300 - 20 - inset);
        EXPECT_EQ(buttonOpacities(tree), (std::vector<double>{0}));

        host->pointerMoved({50, row.midY()});
        tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("rowDeleteSlot")->frame, slot);
        EXPECT_EQ(buttonOpacities(tree), (std::vector<double>{1}));
        host->click({slot.x + 10, slot.midY()});
        EXPECT_EQ(counter->deletes, 1);
    }
}

TEST(RowDeleteAffordanceTest, AHiddenButtonTakesNoClick) {
    // A box that never reports hover, as a list host does for every row but the hovered one.
    auto box = std::make_shared<RowHoverState>();
    int deletes = 0;
    auto host = Testing::host(topLeading(UI::View(RowDeleteSlot([&deletes] {
                                             ++deletes;
                                         })).environment<RowHoverKey>(box)),
                              {300, 300});
    const auto slot = host->inspect().findTag("rowDeleteSlot")->frame;
    EXPECT_EQ(slot.width, 20);
    host->click({slot.midX(), slot.midY()});
    EXPECT_EQ(deletes, 0);
    box->setHovering(true);
    Testing::settled(*host);
    host->click({slot.midX(), slot.midY()});
    EXPECT_EQ(deletes, 1);

    auto empty = Testing::host(topLeading(UI::View(RowDeleteSlot({})).tag("emptySlot")));
    EXPECT_EQ(empty->inspect().findTag("emptySlot")->frame.width, 0);
}

TEST(RowDeleteAffordanceTest, IconTurnsCriticalUnderThePointer) {
    const auto& p = Palette::light();
    auto host = Testing::host(topLeading(deletableRow(0, std::make_shared<Counter>())));
    auto tree = host->inspect();
    const auto slot = tree.findTag("rowDeleteSlot")->frame;
    host->pointerMoved({50, slot.midY()});
    tree = Testing::settled(*host);
    const auto iconInk = [](const UI::LaidOutNode& t) {
        const auto* icon = t.findTag("rowDeleteIcon");
        return icon->find([](const UI::LaidOutNode& n) { return n.foreground.has_value(); })
            ->foreground;
    };
    EXPECT_EQ(iconInk(tree), color(p.inkSecondary));
    host->pointerMoved({slot.x + 10, slot.midY()});
    EXPECT_EQ(iconInk(Testing::settled(*host)), color(p.critical));
    host->pointerMoved({50, slot.midY()});
    EXPECT_EQ(iconInk(Testing::settled(*host)), color(p.inkSecondary));
}

struct ListScene final : UI::CompositeView {
    std::shared_ptr<Counter> counter;
    std::shared_ptr<ListHoverState> state = std::make_shared<ListHoverState>();
    explicit ListScene(std::shared_ptr<Counter> counter) : counter(std::move(counter)) {}
    UI::View body(UI::Context&) const override {
        std::vector<UI::View> rows;
        for (int i = 0; i < 3; ++i) {
            rows.push_back(listHoverRow(deletableRow(i, counter), i));
        }
        return anchoredPanelHost(
            listContextCatcher(
                listHoverHost(UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(rows)),
                              state))
                .frame(300, 300, UI::Alignment::topLeading()));
    }
};

TEST(RowDeleteAffordanceTest, InsideAListOnlyTheHoveredRowShowsItsButton) {
    auto counter = std::make_shared<Counter>();
    auto host = Testing::host(ListScene(counter), {300, 300});
    auto tree = Testing::settled(*host);
    EXPECT_EQ(buttonOpacities(tree), (std::vector<double>{0, 0, 0}));
    host->pointerMoved({100, tree.findTag("row1")->frame.midY()});
    EXPECT_EQ(buttonOpacities(Testing::settled(*host)), (std::vector<double>{0, 1, 0}));
    host->pointerMoved({100, tree.findTag("row2")->frame.midY()});
    EXPECT_EQ(buttonOpacities(Testing::settled(*host)), (std::vector<double>{0, 0, 1}));
}

TEST(RowDeleteAffordanceTest, MenuDeleteClosesThePanelThenDeletesOnce) {
    auto counter = std::make_shared<Counter>();
    auto host = Testing::host(ListScene(counter), {300, 300});
    auto tree = Testing::settled(*host);
    EXPECT_TRUE(host->secondaryClick({60, tree.findTag("row1")->frame.midY()}));
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findText("Edit"), nullptr);  // no edit action, no edit item
    const auto* item = tree.findText("Delete");
    ASSERT_NE(item, nullptr);
    host->click({item->frame.x + 2, item->frame.midY()});
    EXPECT_EQ(counter->deletes, 1);
    EXPECT_EQ(Testing::settled(*host).findText("Delete"), nullptr);
    EXPECT_EQ(counter->deletes, 1);
}

TEST(RowDeleteAffordanceTest, MenuItemsAndAbsentDelete) {
    int edits = 0;
    const auto both = rowMenuItems([] {}, [&edits] { ++edits; });
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].label, DisplayText::catalog(LocalizedKey{"actionItems.row.edit", {}}));
    EXPECT_EQ(both[1].role, ContextMenuItem::Role::destructive);
    EXPECT_NE(both[0].id, rowMenuItems([] {}, [] {})[0].id);
    both[0].action();
    EXPECT_EQ(edits, 1);

    // No delete action: the row comes back unchanged, even with an edit action.
    auto host = Testing::host(topLeading(rowDeleteAffordance(
        UI::Text("plain").tag("plain"), {}, [] {}, 20)));
    const auto tree = host->inspect();
    EXPECT_EQ(tree.findTag("rowDeleteSlot"), nullptr);
    EXPECT_FALSE(host->secondaryClick({5, 5}));
}

struct SegmentScene final : UI::CompositeView {
    std::shared_ptr<UI::Published<int>> selection;
    std::shared_ptr<int> writes;
    bool enabled = true;
    UI::View body(UI::Context&) const override {
        auto sel = selection;
        auto count = writes;
        UI::Binding<int> binding{[sel] { return sel->get(); },
                                 [sel, count](int v) {
                                     ++*count;
                                     sel->set(v);
                                 }};
        return topLeading(
            UI::View(TembraSegment<int>(binding,
                                        {{1, LocalizedKey{"day", {}}},
                                         {2, LocalizedKey{"week", {}}},
                                         {3, LocalizedKey{"month", {}}}},
                                        [](const int& v) -> std::optional<LocalizedKey> {
                                            if (v == 2) {
                                                return std::nullopt;
                                            }
                                            return LocalizedKey{"help " + std::to_string(v), {}};
                                        }))
                .disabled(!enabled),
            400);
    }
};

std::vector<bool> selectedItems(const UI::LaidOutNode& tree) {
    std::vector<bool> out;
    for (const auto* item :
         tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "segmentItem"; })) {
        out.push_back(item->isSelected ||
                      item->find([](const UI::LaidOutNode& n) { return n.isSelected; }) != nullptr);
    }
    return out;
}

TEST(TembraSegmentTest, SelectionWritesHelpAndInk) {
    const auto& p = Palette::light();
    auto scene = SegmentScene{};
    scene.selection = std::make_shared<UI::Published<int>>(7);
    scene.writes = std::make_shared<int>(0);
    auto host = Testing::host(scene, {400, 300});
    auto tree = Testing::settled(*host);
    EXPECT_EQ(selectedItems(tree), (std::vector<bool>{false, false, false}));
    for (const char* label : {"day", "week", "month"}) {
        EXPECT_EQ(tree.findTag("segmentInk") != nullptr, true);
        const auto* inks = tree.findAll([&](const UI::LaidOutNode& n) {
                                   return n.tag == "segmentInk" && n.findText(label) != nullptr;
                               })
                               .front();
        EXPECT_EQ(inks->findText(label)->foreground, color(p.inkSecondary)) << label;
    }

    const auto week = tree.findText("week")->frame;
    host->click({week.midX(), week.midY()});
    tree = Testing::settled(*host);
    EXPECT_EQ(selectedItems(tree), (std::vector<bool>{false, true, false}));
    host->click({week.midX(), week.midY()});
    EXPECT_EQ(*scene.writes, 2);
    EXPECT_EQ(scene.selection->get(), 2);

    const auto day = tree.findText("day")->frame;
    EXPECT_EQ(host->tooltipAt({day.midX(), day.midY()}), "help 1");
    EXPECT_EQ(host->tooltipAt({week.midX(), week.midY()}), std::nullopt);
    const auto month = tree.findText("month")->frame;
    EXPECT_EQ(host->tooltipAt({month.midX(), month.midY()}), "help 3");
    EXPECT_GE(tree.findTag("segmentItem")->frame.height, 26);
}

TEST(TembraSegmentTest, DisabledDressInksGhostWhateverTheHover) {
    const auto& p = Palette::light();
    for (bool selected : {false, true}) {
        auto host = Testing::host(
            topLeading(segmentItemDress(UI::Text("Bold").padding(UI::EdgeInsets::horizontal(12)),
                                        selected, true, false)
                           .tag("dress")));
        auto tree = host->inspect();
        const auto frame = tree.findTag("dress")->frame;
        host->pointerMoved({frame.midX(), frame.midY()});
        tree = Testing::settled(*host);
        const auto* ink = tree.findTag("segmentInk");
        EXPECT_EQ(ink->findText("Bold")->foreground, color(p.inkGhost));
        EXPECT_EQ(Testing::washFill(tree), color(TokenColor::clear()));
    }
}

TEST(TembraAddRowTest, WashAndInkFollowThePointerAndTheWholeRowClicks) {
    const auto& p = Palette::light();
    int runs = 0;
    auto host = Testing::host(
        topLeading(TembraAddRow(LocalizedKey{"live.actions.add", {}}, [&runs] { ++runs; })));
    auto tree = host->inspect();
    const auto row = tree.findTag("addRow")->frame;
    EXPECT_EQ(row.width, 300);
    EXPECT_EQ(tree.findTag("addRowTitle")->foreground, color(p.inkSecondary));
    EXPECT_EQ(tree.findTag("addRowWash")->fill, color(TokenColor::clear()));
    host->pointerMoved({row.maxX() - 10, row.midY()});
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("addRowTitle")->foreground, color(p.ink));
    EXPECT_EQ(tree.findTag("addRowWash")->fill, color(p.surfaceHover));
    host->click({row.maxX() - 10, row.midY()});
    EXPECT_EQ(runs, 1);
}

TEST(PropRowsTest, SeparatorsOnlyBetweenRows) {
    for (std::size_t count : {0u, 1u, 2u, 4u}) {
        std::vector<UI::View> rows;
        for (std::size_t i = 0; i < count; ++i) {
            rows.push_back(PropRow(UI::Text("Key"), UI::Text("Value " + std::to_string(i))));
        }
        auto host = Testing::host(topLeading(PropRows(rows)), {300, 300});
        const auto tree = host->inspect();
        const auto separators =
            tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "propSeparator"; });
        EXPECT_EQ(separators.size(), count == 0 ? 0 : count - 1) << count;
        for (const auto* separator : separators) {
            EXPECT_EQ(separator->frame.height, 1);
            EXPECT_TRUE(separator->accessibilityHidden);
        }
    }
    const auto& p = Palette::light();
    auto host = Testing::host(topLeading(PropRow(UI::Text("Owner"), UI::Text("Ada"))), {300, 300});
    const auto tree = host->inspect();
    EXPECT_EQ(tree.findText("Owner")->foreground, color(p.inkTertiary));
    EXPECT_EQ(tree.findText("Ada")->foreground, color(p.ink));
    EXPECT_EQ(tree.findText("Ada")->frame.maxX(), 300);
    EXPECT_EQ(tree.findText("Owner")->frame.x, 0);
    EXPECT_EQ(tree.findTag("propRow")->frame.height, tree.findText("Ada")->frame.height + 16);
}

}  // namespace row_controls_test
