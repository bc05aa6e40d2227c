#include <gtest/gtest.h>

#include <vector>

#include "TembraDesignSystem/Chrome/PageContainer.h"
#include "TembraDesignSystem/Chrome/WorkspaceSplit.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace workspace_layout_test {

using namespace TembraDesignSystem;

UI::View box(double width, double height, const char* tag) {
    return UI::Fill({0.5, 0.5, 0.5, 1}).frame(width, height).tag(tag);
}

TEST(WorkspaceSplit, TheRailKeepsItsWidthAndTheToolbarLinesUpWithTheList) {
    for (const double width : {1400.0, 700.0}) {
        SCOPED_TRACE(width);
        auto split = WorkspaceSplit(
            [] {
                std::vector<UI::View> controls;
                for (int i = 0; i < 6; ++i)
                    controls.push_back(box(120, 24, "control"));
                return UI::View(Workbar(std::move(controls)));
            },
            [] { return box(100, 20, "railRow"); }, [] { return box(100, 20, "listRow"); });
        auto host = Testing::host(UI::View(split), {width, 600});
        const auto tree = Testing::settled(*host);
        const auto* rail = tree.findTag("workspaceSplitRail");
        const auto* list = tree.findTag("workspaceSplitList");
        const auto* toolbar = tree.findTag("workspaceSplitToolbar");
        EXPECT_DOUBLE_EQ(rail->frame.width, 212);
        EXPECT_DOUBLE_EQ(rail->frame.minX(), 40);
        EXPECT_DOUBLE_EQ(list->frame.minX(), 40 + 212 + 32);
        EXPECT_DOUBLE_EQ(toolbar->frame.minX(), list->frame.minX());
        EXPECT_DOUBLE_EQ(toolbar->frame.minY(), 20);
        EXPECT_DOUBLE_EQ(rail->frame.minY(), list->frame.minY());
        // The rail's rows meet the column's edges despite the 4-point inset.
        EXPECT_DOUBLE_EQ(tree.findTag("railRow")->frame.minX(), rail->frame.minX());
        const auto* bar = tree.findTag("workbar");
        EXPECT_GE(bar->frame.height, 30);
        if (width < 1000)
            EXPECT_GT(bar->frame.height, 30 + 12) << "a narrow toolbar wraps its controls";
    }
}

TEST(PageContainer, MarginsOf40AndALeftAlignedColumn) {
    struct Case {
        PageContainer::Mode mode;
        double columnX, columnY, columnWidth;
    };
    const Case cases[] = {
        {PageContainer::Mode::page(2000, 56), 40, 56, 800 - 80},
        {PageContainer::Mode::page(400, 30), 40, 30, 400},
        {PageContainer::Mode::wide(), 40, 24, 800 - 80},
    };
    for (const Case& c : cases) {
        for (const bool scrolls : {false, true}) {
            auto host = Testing::host(
                UI::View(PageContainer(
                             c.mode, scrolls, !scrolls,
                             [] {
                                 return std::vector<UI::View>{
                                     UI::Fill({0, 0, 0, 1}).frame(std::nullopt, 50).tag("row")};
                             }))
                    // Where the content area puts a page that does not scroll: at its top.
                    .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                         .maxHeight = UI::infinity,
                                         .alignment = UI::Alignment::topLeading()}),
                {800, 600});
            const auto tree = Testing::settled(*host);
            const auto* row = tree.findTag("row");
            ASSERT_NE(row, nullptr);
            EXPECT_DOUBLE_EQ(row->frame.minX(), c.columnX);
            EXPECT_DOUBLE_EQ(row->frame.minY(), c.columnY);
            EXPECT_DOUBLE_EQ(row->frame.width, c.columnWidth);
        }
    }
    EXPECT_NE(PageContainer::Mode::page(720, 40), PageContainer::Mode::page(720, 56));
    EXPECT_EQ(PageContainer::Mode::wide(), PageContainer::Mode::wide());
}

TEST(WorkspacePanel, BorderInsideTheRoundedPanelWithNoLeadingMargin) {
    auto host = Testing::host(UI::View(WorkspacePanel([] {
                                  return UI::Spacer();
                              })).environment<TembraThemeKey>(Theme::dark()),
                              {600, 400});
    const auto tree = Testing::settled(*host);
    const auto* panel = tree.findTag("workspacePanel");
    EXPECT_DOUBLE_EQ(panel->frame.minX(), 0);
    EXPECT_DOUBLE_EQ(panel->frame.minY(), 12);
    EXPECT_DOUBLE_EQ(panel->frame.width, 600 - 12);
    const auto* border = tree.findTag("workspacePanelBorder");
    const auto* stroke =
        border->find([](const UI::LaidOutNode& n) { return n.stroke.has_value(); });
    EXPECT_EQ(stroke->stroke, Testing::color(Theme::dark().palette.lineSoft));
    EXPECT_DOUBLE_EQ(stroke->cornerRadius, 20);
}

}  // namespace workspace_layout_test
