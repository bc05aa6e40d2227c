#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Components/MeetingSourceLine.h"
#include "TembraDesignSystem/Components/TembraProvline.h"
#include "TembraDesignSystem/Controls/TembraSegment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/Menus/ListContextCatcher.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Rows/Row.h"
#include "TembraDesignSystem/Rows/RowDeleteAffordance.h"
#include "TembraDesignSystem/Rows/RowsDivided.h"
#include "TembraDesignSystem/Stats/LoadingSkeleton.h"
#include "TembraDesignSystem/Stats/Stat.h"
#include "TembraDesignSystem/Stats/StatLine.h"
#include "TembraDesignSystem/Stats/StatusPill.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace rows_and_stats_pictures_test {

using namespace TembraDesignSystem;

// Event titles from the calendar fixtures, in file order.
std::vector<std::string> fixtureTitles(std::size_t count) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TEMBRA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "calendar";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".ics") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> titles;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        while (titles.size() < count && std::getline(in, line)) {
            if (line.rfind("SUMMARY", 0) == 0) {
                auto title = line.substr(line.find(':') + 1);
                if (!title.empty() && title.back() == '\r') {
                    title.pop_back();
                }
                titles.push_back(title.substr(0, 48));
            }
        }
    }
    return titles;
}

UI::View caption(const Theme& theme, std::string text) {
    return UI::Text(std::move(text))
        .font(theme.font(11, TembraWeight::semibold))
        .foregroundColor(toColor(theme.palette.inkTertiary));
}

UI::View control(const Theme& theme, std::string text, double width) {
    return UI::Text(std::move(text))
        .font(theme.font(12, TembraWeight::medium))
        .foregroundColor(toColor(theme.palette.ink))
        .frame(width, 20)
        .background(UI::RoundedRectangle(6, toColor(theme.palette.surfaceSunken)));
}

UI::View workbar(const Theme& theme, double width) {
    const WrapLayout layout(12, 12, WrapLayoutSolver::LineAlignment::center,
                            WrapLayoutSolver::Justify::leading, 30);
    return layout({control(theme, "Select all", 90), control(theme, "Restore", 80),
                   wrapYieldsFirst(control(theme, "3 selected", 90)),
                   wrapPinsTrailing(control(theme, "Delete forever", 120))})
        .frame(width, std::nullopt, UI::Alignment::topLeading())
        .background(UI::Fill(toColor(theme.palette.surface)));
}

UI::View listScene(const Theme& theme) {
    std::vector<UI::View> rows;
    const auto titles = fixtureTitles(5);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto content = UI::HStack(UI::VerticalAlignment::center, 8,
                                  {UI::Text(titles[i])
                                       .font(theme.font(13, TembraWeight::regular))
                                       .foregroundColor(toColor(theme.palette.ink))
                                       .lineLimit(1),
                                   UI::Spacer()});
        auto row = Row(false, false, RowDensity::compact, RowCorner::rounded, {},
                       {rowDeleteAffordance(
                           content, [] {}, {}, 0)});
        rows.push_back(UI::View(std::move(row)));
    }
    return listContextCatcher(UI::View(RowsDivided(12, std::move(rows)))).frame(360, std::nullopt);
}

UI::View statsColumn(const Theme& theme) {
    using Part = StatLine::Part;
    return UI::VStack(
        UI::HorizontalAlignment::leading, 14,
        {caption(theme, "Stat grid"),
         StatGrid({Stat(DisplayText::verbatim("Meetings"), "128", 22, std::nullopt,
                        Stat::Delta::up("+12 this month")),
                   Stat(DisplayText::verbatim("Cadence"), "2.5", 15, "/wk", Stat::Delta::none()),
                   Stat(DisplayText::verbatim("Last met"), "Tue", 15, std::nullopt,
                        Stat::Delta::neutral("3 days ago")),
                   Stat(DisplayText::verbatim("Open items"), "7", 22, std::nullopt,
                        Stat::Delta::down("2 overdue"))})
             .frame(400, std::nullopt),
         StatLine({Part("12", "meetings", std::nullopt, StatLineTone::critical),
                   Part("2", "open", "1 overdue", StatLineTone::caution),
                   Part(std::nullopt, "since March", std::nullopt, StatLineTone::critical)}),
         caption(theme, "Status pills"),
         WrapLayout(6, 6, WrapLayoutSolver::LineAlignment::center,
                    WrapLayoutSolver::Justify::leading,
                    0)({StatusPill(DisplayText::verbatim("Verified"), StatusPill::Kind::done),
                        StatusPill(DisplayText::verbatim("Listening"), StatusPill::Kind::live),
                        StatusPill(DisplayText::verbatim("Cancelled"), StatusPill::Kind::warn),
                        StatusPill(DisplayText::verbatim("Recording"), StatusPill::Kind::info),
                        StatusPill(DisplayText::verbatim("Current"), StatusPill::Kind::soon)}),
         caption(theme, "Provenance"),
         UI::View(TembraProvline(
                      std::string("Drawn from **three meetings** and **your notes** this week")))
             .frame(400, std::nullopt),
         caption(theme, "Skeleton"),
         UI::VStack(
             UI::HorizontalAlignment::leading, 8,
             {UI::View(SkelLine(SkelLine::Width::w90)), UI::View(SkelLine(SkelLine::Width::w70)),
              UI::View(SkelLine(SkelLine::Width::w40)),
              UI::View(LoadingSkeleton(6)).frame(400, 60)})
             .frame(400, std::nullopt)});
}

UI::View scene(const Theme& theme) {
    auto selection = std::make_shared<int>(2);
    UI::Binding<int> binding{[selection] { return *selection; },
                             [selection](int v) { *selection = v; }};
    auto left = UI::VStack(
        UI::HorizontalAlignment::leading, 14,
        {caption(theme, "List, second row hovered"), listScene(theme),
         caption(theme, "Segmented control"),
         UI::View(TembraSegment<int>(binding, {{1, LocalizedKey{"Day", {}}},
                                               {2, LocalizedKey{"Week", {}}},
                                               {3, LocalizedKey{"Month", {}}}})),
         caption(theme, "Source line"),
         UI::View(MeetingSourceLine(UI::Text("Quarterly planning"), "Quarterly planning",
                                    MeetingSourceLine::Register::desk,
                                    MeetingSourceLine::Mark::hue(Palette::EventHue::teal), "Tue",
                                    [] {})),
         caption(theme, "Workbar at 520 and 300"), workbar(theme, 520), workbar(theme, 300)});
    auto content = UI::HStack(UI::VerticalAlignment::top, 32, {left, statsColumn(theme)})
                       .padding(24)
                       .frame(1000, 700, UI::Alignment::topLeading())
                       .background(UI::Fill(toColor(theme.palette.canvas)));
    return applyTheme(anchoredPanelHost(content), theme);
}

TEST(RowsAndStatsPicturesTest, ListControlsStatsAndSkeletonInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_ROWS_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(scene(*theme), nullptr, &clock);
        widget.resize(1000, 700);
        widget.render(1);
        auto tree = widget.host().inspect();
        const auto* second = tree.findText(fixtureTitles(2)[1]);
        ASSERT_NE(second, nullptr);
        const auto before = second->frame;
        widget.host().pointerMoved({before.x + 40, before.midY()});
        widget.render(1);
        clock.advance(std::chrono::milliseconds(700));  // the skeleton's band mid-sweep
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());
        tree = widget.host().inspect();
        EXPECT_EQ(tree.findText(fixtureTitles(2)[1])->frame, before);
        std::vector<double> shown;
        for (const auto* button :
             tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "rowDeleteButton"; })) {
            shown.push_back(button->opacity);
        }
        EXPECT_EQ(shown, (std::vector<double>{0, 1, 0, 0, 0}));
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("rows-stats-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-rows-stats-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

}  // namespace rows_and_stats_pictures_test
