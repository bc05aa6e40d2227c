#include <gtest/gtest.h>

#include <string>

#include "TembraDesignSystem/Components/MeetingSourceLine.h"
#include "TembraDesignSystem/Components/PulseLayer.h"
#include "TembraDesignSystem/Components/TembraProvline.h"
#include "TembraDesignSystem/Stats/LoadingSkeleton.h"
#include "TembraDesignSystem/Stats/Stat.h"
#include "TembraDesignSystem/Stats/StatLine.h"
#include "TembraDesignSystem/Stats/StatusPill.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace stats_test {

using namespace TembraDesignSystem;
using Testing::color;

UI::View topLeading(UI::View content, double width, double height = 400) {
    return UI::VStack(UI::HorizontalAlignment::leading, 0, {std::move(content), UI::Spacer()})
        .frame(width, height, UI::Alignment::topLeading());
}

UI::View themed(UI::View content, const Theme& theme) {
    return applyTheme(std::move(content), theme);
}

std::vector<const UI::LaidOutNode*> tagged(const UI::LaidOutNode& tree, const std::string& tag) {
    return tree.findAll([&](const UI::LaidOutNode& n) { return n.tag == tag; });
}

TEST(StatTest, GridColumnsFollowTheWidth) {
    const struct {
        double width;
        double columnWidth;
        double secondX;  // of the second cell
        double secondY;
    } cases[] = {{400, 192, 208, 0}, {395, 395, 0, -1}, {620, 196, 212, 0}};
    for (const auto& c : cases) {
        std::vector<UI::View> cells;
        for (int i = 0; i < 3; ++i) {
            cells.push_back(UI::Fill({}).frame(std::nullopt, 40).tag("cell" + std::to_string(i)));
        }
        auto host = Testing::host(topLeading(StatGrid(cells), c.width), {c.width, 400});
        const auto tree = host->inspect();
        const auto second = tree.findTag("cell1")->frame;
        EXPECT_EQ(tree.findTag("cell0")->frame.width, c.columnWidth) << c.width;
        EXPECT_EQ(second.x, c.secondX) << c.width;
        if (c.secondY >= 0) {
            EXPECT_EQ(second.y, c.secondY) << c.width;
        } else {
            EXPECT_EQ(second.y, 40 + 16) << c.width;
        }
    }
}

TEST(StatTest, RowsUnitsDeltasAndTracking) {
    const auto& p = Palette::light();
    struct Case {
        std::optional<std::string> unit;
        Stat::Delta delta;
        bool hasUnit;
        std::optional<TokenColor> deltaInk;
    };
    const Case cases[] = {{std::nullopt, Stat::Delta::none(), false, std::nullopt},
                          {"", Stat::Delta::neutral(""), true, p.inkSecondary},
                          {"min", Stat::Delta::up("+3"), true, p.positive},
                          {std::nullopt, Stat::Delta::down("-2"), false, p.critical}};
    for (const auto& c : cases) {
        auto host = Testing::host(
            topLeading(Stat(DisplayText::verbatim("meetings"), "1111", 22, c.unit, c.delta), 300));
        const auto tree = host->inspect();
        EXPECT_NE(tree.findText("MEETINGS"), nullptr);
        EXPECT_EQ(tree.findTag("statLabel")->font->tracking, 0.66);
        EXPECT_DOUBLE_EQ(tree.findTag("statValue")->font->tracking, -0.22);
        EXPECT_TRUE(tree.findTag("statValue")->font->tabularDigits);
        EXPECT_EQ(tree.findTag("statUnit") != nullptr, c.hasUnit);
        const auto* delta = tree.findTag("statDelta");
        ASSERT_EQ(delta != nullptr, c.deltaInk.has_value());
        if (delta != nullptr) {
            EXPECT_EQ(delta->foreground, color(*c.deltaInk));
            EXPECT_EQ(delta->frame.y, tree.findTag("statFigure")->frame.maxY() + 4);
        }
    }
    EXPECT_NE(Stat::Delta::up("1"), Stat::Delta::down("1"));
    EXPECT_EQ(Stat::Delta::none(), Stat::Delta::none());

    // A missing catalog key shows the key itself, upper-cased.
    auto missing = Testing::host(topLeading(
        Stat(LocalizedKey{"no.such.key", {}}, "3", 15, std::nullopt, Stat::Delta::none()), 300));
    EXPECT_NE(missing->inspect().findText("NO.SUCH.KEY"), nullptr);
}

TEST(StatLineTest, IdentifiersItemsAndRunStyles) {
    using Part = StatLine::Part;
    EXPECT_EQ(Part("3", "meetings", std::nullopt, StatLineTone::critical).id(), "b:3|t:meetings");
    EXPECT_EQ(Part().id(), "");
    const Part cautious(std::nullopt, "open", "1 overdue", StatLineTone::caution);
    const Part critical(std::nullopt, "open", "1 overdue", StatLineTone::critical);
    EXPECT_EQ(cautious.id(), critical.id());
    EXPECT_NE(cautious, critical);

    const auto& p = Palette::light();
    for (std::size_t count : {0u, 1u, 3u}) {
        std::vector<Part> parts(count, Part("2", "open", "1 overdue", StatLineTone::caution));
        auto host = Testing::host(topLeading(StatLine(parts), 600));
        const auto tree = host->inspect();
        EXPECT_EQ(tagged(tree, "statLinePart").size(), count);
        EXPECT_EQ(tagged(tree, "statLineDot").size(), count == 0 ? 0 : count - 1);
        if (count == 0) {
            continue;
        }
        const auto runs = tagged(tree, "statLineRun");
        ASSERT_EQ(runs.size(), 3 * count);
        EXPECT_EQ(runs[0]->text, "2");
        EXPECT_EQ(runs[0]->font->weight, 600);
        EXPECT_EQ(runs[0]->foreground, color(p.ink));
        EXPECT_EQ(runs[1]->text, " open");
        EXPECT_EQ(runs[1]->foreground, color(p.inkSecondary));
        EXPECT_EQ(runs[2]->text, " 1 overdue");
        EXPECT_EQ(runs[2]->foreground, color(p.caution));
    }
    auto dotted = Testing::host(topLeading(
        StatLine({Part({StatLine::Run::plain("a")}), Part({StatLine::Run::plain("b")})}), 600));
    const auto tree = dotted->inspect();
    const auto* dot = tree.findText("\u00B7");
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(dot->accessibilityHidden);
    EXPECT_EQ(dot->foreground, color(p.inkTertiary.withOpacity(0.6)));
}

TEST(StatusPillTest, KindsSizesAndRadius) {
    const auto& p = Palette::light();
    const struct {
        StatusPill::Kind kind;
        const char* glyph;
        TokenColor ink;
        TokenColor plate;
    } cases[] = {{StatusPill::Kind::done, "statusPillDot", p.positive, p.positiveSoft},
                 {StatusPill::Kind::live, "statusPillDot", p.critical, p.criticalSoft},
                 {StatusPill::Kind::warn, "statusPillIcon", p.caution, p.cautionSoft},
                 {StatusPill::Kind::info, "statusPillIcon", p.info, p.infoSoft},
                 {StatusPill::Kind::soon, nullptr, p.inkSecondary, p.surfaceSunken}};
    for (const auto& c : cases) {
        auto host = Testing::host(topLeading(
            UI::View(StatusPill(DisplayText::verbatim("Ready"), c.kind)).fixedSize(), 300));
        const auto tree = host->inspect();
        const auto* pill = tree.findTag("statusPill");
        ASSERT_NE(pill, nullptr);
        EXPECT_GE(pill->frame.height, 20);
        EXPECT_EQ(tree.findText("Ready")->foreground, color(c.ink));
        EXPECT_EQ(tree.findText("Ready")->font->weight, 500);
        const auto* plate = pill->find([&](const UI::LaidOutNode& n) {
            return n.kind == "Shape" && n.fill == color(c.plate);
        });
        EXPECT_NE(plate, nullptr);
        EXPECT_EQ(tree.findTag("statusPillDot") != nullptr,
                  c.glyph != nullptr && std::string(c.glyph) == "statusPillDot");
        EXPECT_EQ(tree.findTag("statusPillIcon") != nullptr,
                  c.glyph != nullptr && std::string(c.glyph) == "statusPillIcon");
        if (const auto* dot = tree.findTag("statusPillDot")) {
            EXPECT_EQ(dot->frame.width, 7);
        }
    }
    // An empty `soon` pill is its padding alone, and stays a radius-6 rectangle.
    auto empty = Testing::host(topLeading(
        UI::View(StatusPill(DisplayText::verbatim(""), StatusPill::Kind::soon)).fixedSize(), 300));
    const auto tree = empty->inspect();
    EXPECT_EQ(tree.findTag("statusPill")->frame.width, 16);
    EXPECT_EQ(tree.findTag("statusPill")->frame.height, 20);
    const auto* clip = tree.find([](const UI::LaidOutNode& n) { return n.cornerRadius == 6; });
    EXPECT_NE(clip, nullptr);
}

TEST(LoadingSkeletonTest, ReducedMotionBlockAndLineWidths) {
    for (bool reduce : {false, true}) {
        Theme theme = Theme::dark();
        theme.reduceMotion = reduce;
        auto host = Testing::host(themed(UI::View(LoadingSkeleton(6)).frame(200, 40), theme));
        const auto tree = host->inspect();
        EXPECT_EQ(tree.findTag("skeletonBand") != nullptr, !reduce);
        EXPECT_EQ(
            tree.find([](const UI::LaidOutNode& n) { return n.kind == "PulseLayer"; }) != nullptr,
            !reduce);
        const auto* block = tree.findTag("skeletonBlock");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->fill, color(theme.palette.surfaceSunken));
        EXPECT_TRUE(tree.find([](const UI::LaidOutNode& n) { return n.accessibilityHidden; }));
    }
    const struct {
        SkelLine::Width width;
        double expected;
    } lines[] = {
        {SkelLine::Width::w40, 80}, {SkelLine::Width::w70, 140}, {SkelLine::Width::w90, 180}};
    for (const auto& c : lines) {
        auto host =
            Testing::host(topLeading(UI::View(SkelLine(c.width)).tag("line"), 200), {200, 400});
        const auto tree = host->inspect();
        const auto bar = tree.findTag("skelLineBar")->frame;
        EXPECT_EQ(bar.width, c.expected);
        EXPECT_EQ(bar.x, 0);
        EXPECT_EQ(tree.findTag("line")->frame.height, 11);
    }
}

TEST(ProvlineTest, SegmentsFollowTheMarkerIndex) {
    using Segment = TembraProvline::Segment;
    const struct {
        const char* sentence;
        std::vector<Segment> segments;
    } cases[] = {
        {"From your **three meetings** this week",
         {{0, "From your", false}, {1, "three meetings", true}, {2, "this week", false}}},
        {"  plain sentence\t", {{0, "plain sentence", false}}},
        {"**all bold**", {{0, "all bold", true}}},
        {"open ** never closed", {{0, "open", false}, {1, "never closed", true}}},
        {"one****two", {{0, "one", false}, {1, "two", false}}},
        {"", {}},
        {" ** ** ", {}},
        {"line\nbreak **kept\n**", {{0, "line\nbreak", false}, {1, "kept\n", true}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TembraProvline::segments(c.sentence), c.segments) << c.sentence;
    }
    auto host = Testing::host(topLeading(TembraProvline(std::string("a **b** c")), 300));
    const auto tree = host->inspect();
    const auto a = tree.findText("a")->frame;
    const auto b = tree.findText("b")->frame;
    EXPECT_EQ(b.x, a.maxX() + 8);
    EXPECT_EQ(tree.findText("b")->font->weight, 700);
    EXPECT_EQ(tree.findTag("provlineHairline")->frame.height, 1);
    const auto plain = tree.findTag("provlineText")->frame;
    EXPECT_GE(plain.height, 18);
    EXPECT_EQ(plain.y - tree.findTag("provlineHairline")->frame.maxY(), 16);
}

UI::View sourceLine(MeetingSourceLine::Register reg, MeetingSourceLine::Mark mark,
                    std::optional<std::string> day, int* clicks = nullptr) {
    return MeetingSourceLine(UI::Text("Design review"), "Design review", reg, mark, std::move(day),
                             [clicks] {
                                 if (clicks != nullptr) {
                                     ++*clicks;
                                 }
                             });
}

std::vector<UI::Rect> frames(const UI::LaidOutNode& node) {
    std::vector<UI::Rect> out{node.frame};
    for (const auto& child : node.children) {
        auto more = frames(child);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

TEST(MeetingSourceLineTest, HoverMovesNothingAndRegistersSetSizes) {
    const auto& p = Palette::light();
    int clicks = 0;
    auto host = Testing::host(topLeading(
        sourceLine(MeetingSourceLine::Register::desk,
                   MeetingSourceLine::Mark::hue(Palette::EventHue::teal), "Tue", &clicks),
        400));
    const auto before = host->inspect();
    const auto line = before.findTag("sourceLine")->frame;
    const auto* ink = before.findTag("sourceInk");
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->findText("Open")->opacity, 0);
    host->pointerMoved({line.x + 20, line.midY()});
    const auto after = Testing::settled(*host);
    EXPECT_EQ(frames(before), frames(after));
    const auto* hovered = after.findTag("sourceInk");
    EXPECT_EQ(hovered->findText("Open")->opacity, 1);
    EXPECT_EQ(hovered->findText("Design review")->foreground, color(p.inkSecondary));
    EXPECT_TRUE(hovered->findText("Design review")->font->underline);
    EXPECT_EQ(host->tooltipAt({line.x + 20, line.midY()}), "Open Design review");
    host->click({line.x + 20, line.midY()});
    EXPECT_EQ(clicks, 1);

    const struct {
        MeetingSourceLine::Register reg;
        double design;
    } registers[] = {{MeetingSourceLine::Register::desk, 12},
                     {MeetingSourceLine::Register::ledger, 11}};
    for (const auto& r : registers) {
        auto h = Testing::host(
            topLeading(sourceLine(r.reg, MeetingSourceLine::Mark::unmarked(), "Mon"), 400));
        const auto tree = h->inspect();
        const double size = Theme::light().scaledSize(r.design);
        const auto* inkTree = tree.findTag("sourceInk");
        for (const char* text : {"Design review", "\u00B7 Mon", "Open"}) {
            EXPECT_EQ(inkTree->findText(text)->font->size, size) << text;
        }
        EXPECT_EQ(inkTree->findTag("sourceStick"), nullptr);
    }
}

TEST(MeetingSourceLineTest, MarksAndSticks) {
    using Mark = MeetingSourceLine::Mark;
    EXPECT_NE(Mark::hue(Palette::EventHue::graphite), Mark::neutral());
    EXPECT_NE(Mark::neutral(), Mark::unmarked());
    EXPECT_EQ(Mark::unmarked(), Mark::unmarked());
    EXPECT_EQ(Mark::hue(Palette::EventHue::rose), Mark::hue(Palette::EventHue::rose));
    EXPECT_NE(Mark::hue(Palette::EventHue::rose), Mark::hue(Palette::EventHue::sage));

    const auto& p = Palette::light();
    const struct {
        Mark mark;
        TokenColor fill;
    } cases[] = {{Mark::neutral(), p.lineStrong},
                 {Mark::hue(Palette::EventHue::teal), p.eventColors(Palette::EventHue::teal).ink}};
    for (const auto& c : cases) {
        auto h = Testing::host(
            topLeading(sourceLine(MeetingSourceLine::Register::desk, c.mark, std::nullopt), 400));
        const auto tree = h->inspect();
        const auto* stick = tree.findTag("sourceInk")->findTag("sourceStick");
        ASSERT_NE(stick, nullptr);
        EXPECT_EQ(stick->frame.width, 3);
        EXPECT_EQ(stick->frame.height, 10);
        EXPECT_EQ(stick->fill, color(c.fill));
        EXPECT_EQ(tree.findText("\u00B7 Mon"), nullptr);
    }
}

}  // namespace stats_test
