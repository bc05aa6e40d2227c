#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Select/SelectTriggerChrome.h"
#include "TembraDesignSystem/Select/TembraMultiSelect.h"
#include "TembraDesignSystem/Select/TembraSelect.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace select_family_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;
using Style = SelectTriggerStyle;

const Palette& light() {
    return Theme::light().palette;
}

std::vector<SelectOption<std::string>> numbered(int count) {
    std::vector<SelectOption<std::string>> options;
    for (int i = 0; i < count; ++i) {
        options.push_back(SelectOption<std::string>::verbatim("v" + std::to_string(i),
                                                              "Option " + std::to_string(i)));
    }
    return options;
}

// A value kept outside the view tree, as a screen model would keep it.
template <class T>
struct Stored {
    std::shared_ptr<T> value;
    std::shared_ptr<int> writes = std::make_shared<int>(0);
    explicit Stored(T initial) : value(std::make_shared<T>(std::move(initial))) {}
    UI::Binding<T> binding() const {
        return {[v = value] { return *v; },
                [v = value, w = writes](T next) {
                    *v = std::move(next);
                    ++*w;
                }};
    }
};

struct Lines {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    TembraDiagnosticsSink sink() const {
        return {[l = lines](const std::string& line) { l->push_back(line); }};
    }
};

UI::View hosted(UI::View select, const Lines& lines) {
    return anchoredPanelHost(select.padding(20).frame(500, 500, UI::Alignment::topLeading()))
        .environment<TembraDiagnosticsKey>(lines.sink());
}

// The stored values here do not tell the host when they change, as a screen model would.
UI::LaidOutNode fresh(UI::ViewHost& h) {
    h.invalidate();
    return settled(h);
}

void clickTag(UI::ViewHost& h, const std::string& tag) {
    const auto* node = fresh(h).findTag(tag);
    ASSERT_NE(node, nullptr) << tag;
    h.click({node->frame.midX(), node->frame.midY()});
    h.update();
}

void clickText(UI::ViewHost& h, const std::string& text) {
    const auto* node = fresh(h).findText(text);
    ASSERT_NE(node, nullptr) << text;
    h.click({node->frame.midX(), node->frame.midY()});
    h.update();
}

std::vector<const UI::LaidOutNode*> rows(const UI::LaidOutNode& tree,
                                         const std::string& tag = "selectPanelRow") {
    return tree.findAll([&](const UI::LaidOutNode& n) { return n.tag == tag; });
}

// Indexes of the rows washed as highlighted or hovered.
std::vector<int> litRows(const UI::LaidOutNode& tree, const std::string& tag = "selectPanelRow") {
    std::vector<int> lit;
    const auto all = rows(tree, tag);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (washFill(*all[i]) == color(light().surfaceHover)) {
            lit.push_back(static_cast<int>(i));
        }
    }
    return lit;
}

// Indexes of the rows that assistive technologies read as selected buttons.
std::vector<int> announcedRows(const UI::LaidOutNode& tree) {
    std::vector<int> announced;
    const auto all = rows(tree);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]->find([](const UI::LaidOutNode& n) { return n.isButton && n.isSelected; })) {
            announced.push_back(static_cast<int>(i));
        }
    }
    return announced;
}

const UI::LaidOutNode* triggerButton(const UI::LaidOutNode& tree) {
    return tree.find(
        [](const UI::LaidOutNode& n) { return n.isButton && n.accessibilityValue.has_value(); });
}

UI::KeyPress press(UI::Key key) {
    return {key, "", 0};
}

UI::View trigger(std::string text) {
    return UI::Text(std::move(text)).tag("triggerContent");
}

TEST(TembraSelectTest, OpeningClosingAndCommittingWriteOneDiagnosticsLineEach) {
    Lines lines;
    Stored<std::string> selection("v1");
    auto select = TembraSelect<std::string>(
        selection.binding(), numbered(3), Style::field(), SelectDensity::regular, std::nullopt,
        SelectPanelWidth::matchesTrigger, [] { return trigger("Pick"); });
    auto h = host(hosted(select, lines), {500, 500});
    fresh(*h);
    EXPECT_TRUE(lines.lines->empty()) << "creation writes nothing";

    clickTag(*h, "selectTrigger");
    EXPECT_NE(fresh(*h).findTag("selectPanelChrome"), nullptr);
    // The open panel's outside-click layer takes the second click on the trigger and closes it.
    clickTag(*h, "selectTrigger");
    EXPECT_EQ(fresh(*h).findTag("selectPanelChrome"), nullptr);
    EXPECT_EQ(*lines.lines,
              (std::vector<std::string>{"overlay select -> true", "overlay select -> false"}));

    clickTag(*h, "selectTrigger");
    clickText(*h, "Option 1");  // the value already selected
    EXPECT_EQ(*selection.writes, 1) << "committing the selected option still writes it";
    EXPECT_EQ(*selection.value, "v1");
    EXPECT_EQ(fresh(*h).findTag("selectPanelChrome"), nullptr);
    EXPECT_EQ(lines.lines->size(), 4u);
    EXPECT_EQ(lines.lines->back(), "overlay select -> false");

    clickTag(*h, "selectTrigger");
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    ASSERT_TRUE(h->keyPressed(press(UI::Key::enter)));
    EXPECT_EQ(*selection.value, "v2");
    EXPECT_EQ(fresh(*h).findTag("selectPanelChrome"), nullptr);
}

TEST(TembraSelectTest, WithoutSinkOpensAndCloses) {
    Stored<std::string> selection("v0");
    auto select = TembraSelect<std::string>(
        selection.binding(), numbered(2), Style::plain(), SelectDensity::regular, std::nullopt,
        SelectPanelWidth::fitsContent, [] { return trigger("Pick"); });
    auto h = host(anchoredPanelHost(UI::View(select).frame(400, 400, UI::Alignment::topLeading())),
                  {400, 400});
    clickTag(*h, "selectTrigger");
    EXPECT_NE(fresh(*h).findTag("selectPanelChrome"), nullptr);
    ASSERT_TRUE(h->keyPressed(press(UI::Key::escape)));
    EXPECT_EQ(fresh(*h).findTag("selectPanelChrome"), nullptr);
}

TEST(TembraSelectTest, AccessibilityValueIsFirstMatchingLabelOrEmpty) {
    struct Case {
        const char* what;
        std::string selection;
        std::optional<LocalizedKey> key;
        std::string value;
        std::vector<int> lit;        // highlighted rows once opened
        std::vector<int> announced;  // rows read as selected once opened
    };
    auto options = numbered(3);
    options.push_back(SelectOption<std::string>::verbatim("v1", "Duplicate"));
    const Case cases[] = {
        {"match", "v2", LocalizedKey{"search.placeholder", {}}, "Option 2", {}, {2}},
        {"first of duplicates",
         "v1",
         LocalizedKey{"search.placeholder", {}},
         "Option 1",
         {},
         {1, 3}},
        {"missing", "gone", LocalizedKey{"search.placeholder", {}}, "", {0}, {}},
        {"no key", "v0", std::nullopt, "Option 0", {}, {0}},
    };
    for (const auto& c : cases) {
        Stored<std::string> selection(c.selection);
        auto select = TembraSelect<std::string>(
            selection.binding(), options, Style::chip(false), SelectDensity::regular, c.key,
            SelectPanelWidth::matchesTrigger, [] { return trigger("Pick"); });
        Lines lines;
        auto h = host(hosted(select, lines), {500, 500});
        const auto opened = fresh(*h);
        const auto* button = triggerButton(opened);
        ASSERT_NE(button, nullptr) << c.what;
        EXPECT_EQ(button->accessibilityValue, c.value) << c.what;
        EXPECT_EQ(button->accessibilityLabel,
                  c.key ? std::optional<std::string>("Search") : std::nullopt)
            << c.what;
        clickTag(*h, "selectTrigger");
        const auto tree = fresh(*h);
        EXPECT_EQ(litRows(tree), c.lit) << c.what;
        EXPECT_EQ(announcedRows(tree), c.announced) << c.what;
    }
}

TEST(TembraSelectTest, ChevronByStyleAndOnlyTheFieldPushesItToTheTrailingEdge) {
    struct Case {
        Style style;
        IconName icon;
        TokenColor colour;
        bool trailing;
    };
    const Palette& p = light();
    const Case cases[] = {
        {Style::chip(true), IconName::chevupdown, p.accent, false},
        {Style::chip(false), IconName::chevupdown, p.inkTertiary, false},
        {Style::field(), IconName::chevdown, p.inkTertiary, true},
        {Style::plain(), IconName::chevdown, p.inkTertiary, false},
    };
    for (const auto& c : cases) {
        const auto chevron = selectChevron(c.style);
        EXPECT_EQ(chevron.icon, c.icon);
        EXPECT_EQ(p.*chevron.colour, c.colour);
        Stored<int> selection(0);
        auto select =
            TembraSelect<int>(selection.binding(), {SelectOption<int>::verbatim(0, "Zero")},
                              c.style, SelectDensity::regular, std::nullopt,
                              SelectPanelWidth::matchesTrigger, [] { return trigger("Zero"); });
        auto h = host(UI::View(select).frame(300, std::nullopt).frame(400, 100), {400, 100});
        const auto tree = fresh(*h);
        const auto* icon = tree.findTag("selectChevron");
        const auto* content = tree.findTag("triggerContent");
        const auto* button = triggerButton(tree);
        ASSERT_TRUE(icon != nullptr && content != nullptr && button != nullptr);
        const auto* stroke =
            icon->find([](const UI::LaidOutNode& n) { return n.stroke.has_value(); });
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->stroke, color(c.colour));
        if (c.trailing) {
            EXPECT_GT(icon->frame.minX() - content->frame.maxX(), 100);
            EXPECT_NEAR(button->frame.maxX() - icon->frame.maxX(), 12, 4);
        } else {
            EXPECT_NEAR(icon->frame.minX() - content->frame.maxX(), 8, 0.01);
        }
    }
}

TEST(TembraSelectTest, WithoutAPanelHostTheFlagFlipsAndNothingShows) {
    Lines lines;
    Stored<std::string> selection("v0");
    auto select = TembraSelect<std::string>(
        selection.binding(), numbered(2), Style::field(), SelectDensity::regular, std::nullopt,
        SelectPanelWidth::matchesTrigger, [] { return trigger("Pick"); });
    auto h = host(UI::View(select)
                      .frame(300, 300, UI::Alignment::topLeading())
                      .environment<TembraDiagnosticsKey>(lines.sink()),
                  {300, 300});
    clickTag(*h, "selectTrigger");
    const auto tree = fresh(*h);
    EXPECT_EQ(tree.findTag("selectPanelChrome"), nullptr);
    EXPECT_NE(tree.findTag("inputRing"), nullptr) << "the trigger still shows itself open";
    EXPECT_EQ(*lines.lines, std::vector<std::string>{"overlay select -> true"});
}

// Each presentation starts afresh: the single select on its selection, the multi select with no
// highlight, whatever the keys did while the panel was last open.
TEST(SelectFamilyTest, ReopenedPanelsForgetTheLastHighlight) {
    Lines lines;
    Stored<std::string> single("v1");
    Stored<std::set<std::string>> many({});
    auto selects = UI::HStack(
        UI::VerticalAlignment::top, 20,
        {UI::View(TembraSelect<std::string>(
                      single.binding(), numbered(4), Style::chip(false), SelectDensity::compact,
                      std::nullopt, SelectPanelWidth::fitsContent, [] { return trigger("One"); }))
             .tag("single"),
         UI::View(TembraMultiSelect<std::string>(many.binding(), numbered(4), Style::chip(false),
                                                 SelectPanelWidth::fitsContent,
                                                 {"search.placeholder", {}},
                                                 [] { return trigger("Many"); }))
             .tag("multi")});
    auto h = host(hosted(selects, lines), {500, 500});
    const auto open = [&](const std::string& tag) {
        const auto tree = fresh(*h);
        const auto* button = tree.findTag(tag)->findTag("selectTrigger");
        ASSERT_NE(button, nullptr);
        h->click({button->frame.midX(), button->frame.midY()});
        h->update();
    };
    open("single");
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    EXPECT_EQ(litRows(fresh(*h), "compactSelectRow"), std::vector<int>{2});
    ASSERT_TRUE(h->keyPressed(press(UI::Key::escape)));
    open("single");
    EXPECT_TRUE(litRows(fresh(*h), "compactSelectRow").empty()) << "back on the selected row";
    ASSERT_TRUE(h->keyPressed(press(UI::Key::enter)));
    EXPECT_EQ(*single.value, "v1");

    open("multi");
    h->pointerMoved({499, 499});
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    EXPECT_EQ(litRows(fresh(*h)), std::vector<int>{1});
    ASSERT_TRUE(h->keyPressed(press(UI::Key::escape)));
    open("multi");
    EXPECT_TRUE(litRows(fresh(*h)).empty());
    EXPECT_FALSE(h->keyPressed(press(UI::Key::enter))) << "no highlight: Return travels on";
    EXPECT_TRUE(many.value->empty());
}

UI::View panelHost(UI::View panel, std::optional<double> cap) {
    return UI::VStack(UI::HorizontalAlignment::leading, 0, {panel, UI::Spacer()})
        .environment<AnchoredPanelHeightCapKey>(cap)
        .frame(600, 800, UI::Alignment::topLeading());
}

struct Committed {
    std::shared_ptr<std::vector<std::string>> values = std::make_shared<std::vector<std::string>>();
    std::function<void(std::string)> action() const {
        return [v = values](std::string value) { v->push_back(std::move(value)); };
    }
};

TEST(TembraSelectPanelTest, OpensOnTheSelectionCentredAndInMediumWeight) {
    Committed committed;
    auto panel = TembraSelectPanel<std::string>(numbered(10), "v5", 0, SelectDensity::regular,
                                                SelectPanelWidth::fitsContent, committed.action());
    auto h = host(panelHost(panel, 200), {600, 800});
    h->update();
    const auto tree = fresh(*h);
    const auto all = rows(tree);
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(washFill(*all[5]), color(light().surfaceSelected));
    EXPECT_EQ(announcedRows(tree), std::vector<int>{5});
    const auto* scroll = tree.findTag("selectPanelScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_NEAR(all[5]->frame.midY(), scroll->frame.midY(), 0.5);
    EXPECT_EQ(tree.findText("Option 5")->font->weight, 500);
    EXPECT_EQ(tree.findText("Option 4")->font->weight, 400);
    EXPECT_EQ(tree.findTag("selectPanelChrome")->frame.height, 200) << "the host's cap";

    // The highlight starts on the selected row: Down reaches row 6 and scrolls it to the middle.
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    const auto moved = fresh(*h);
    EXPECT_EQ(litRows(moved), std::vector<int>{6});
    EXPECT_NEAR(rows(moved)[6]->frame.midY(), moved.findTag("selectPanelScroll")->frame.midY(),
                0.5);
    EXPECT_TRUE(committed.values->empty());
}

TEST(TembraSelectPanelTest, MoveHighlightWrapsAndClampsByTheSignOfTheStep) {
    struct Case {
        int from, count, step, expected;
    };
    const Case cases[] = {
        {0, 10, -1, 9}, {9, 10, 1, 0}, {12, 10, 1, 0}, {12, 10, -1, 8}, {4, 10, 3, 5},
        {4, 10, 0, 3},  {0, 0, 1, 0},  {3, 0, -1, 0},  {0, 1, 1, 0},    {-3, 5, 1, 1},
    };
    for (const auto& c : cases) {
        int h = c.from;
        const UI::Binding<int> highlighted{[&] { return h; }, [&](int v) { h = v; }};
        EXPECT_TRUE(TembraSelectPanel<int>::moveHighlight(highlighted, c.step, c.count));
        EXPECT_EQ(h, c.expected) << c.from << " of " << c.count << " by " << c.step;
    }
}

TEST(TembraSelectPanelTest, KeysWrapReturnCommitsOnceAndHoverLeavesTheHighlight) {
    Committed committed;
    auto panel = TembraSelectPanel<std::string>(numbered(10), "v0", 0, SelectDensity::regular,
                                                SelectPanelWidth::fitsContent, committed.action());
    auto h = host(panelHost(panel, std::nullopt), {600, 800});
    fresh(*h);
    ASSERT_TRUE(h->keyPressed(press(UI::Key::up)));
    EXPECT_EQ(litRows(fresh(*h)), std::vector<int>{9});
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    ASSERT_TRUE(h->keyPressed(press(UI::Key::down)));
    EXPECT_EQ(litRows(fresh(*h)), std::vector<int>{2});
    EXPECT_FALSE(h->keyPressed({UI::Key::character, "a", 0})) << "other keys travel on";

    const auto* seven = rows(fresh(*h))[7];
    h->pointerMoved({seven->frame.midX(), seven->frame.midY()});
    EXPECT_EQ(litRows(fresh(*h)), (std::vector<int>{2, 7})) << "hover and highlight apart";
    ASSERT_TRUE(h->keyPressed(press(UI::Key::enter)));
    EXPECT_EQ(*committed.values, std::vector<std::string>{"v2"});

    Committed none;
    auto empty = TembraSelectPanel<std::string>({}, "v0", 0, SelectDensity::regular,
                                                SelectPanelWidth::fitsContent, none.action());
    auto e = host(panelHost(empty, std::nullopt), {600, 800});
    settled(*e);
    EXPECT_FALSE(e->keyPressed(press(UI::Key::enter)));
    EXPECT_TRUE(e->keyPressed(press(UI::Key::down)));
    EXPECT_TRUE(none.values->empty());
}

TEST(TembraSelectPanelTest, RowsByDensityWidthRulesAndHeightCap) {
    auto iconic = numbered(3);
    iconic[0].icon = IconName::check;
    iconic[1].description = SelectLabel::verbatim("Second line");
    struct Case {
        const char* what;
        SelectDensity density;
        SelectPanelWidth width;
        double triggerWidth;
        std::optional<double> cap;
        int count;
        double expectWidth;  // at least
        std::optional<double> exactWidth;
        std::optional<double> expectHeight;
    };
    const Case cases[] = {
        {"compact fits", SelectDensity::compact, SelectPanelWidth::fitsContent, 0, std::nullopt, 3,
         72, 72, std::nullopt},
        {"regular fits", SelectDensity::regular, SelectPanelWidth::fitsContent, 0, std::nullopt, 3,
         200, 200, std::nullopt},
        {"matches a wide trigger", SelectDensity::regular, SelectPanelWidth::matchesTrigger, 260,
         std::nullopt, 3, 260, std::nullopt, std::nullopt},
        {"capped at 320", SelectDensity::regular, SelectPanelWidth::fitsContent, 0, std::nullopt,
         30, 200, std::nullopt, 320},
        {"capped by the host", SelectDensity::regular, SelectPanelWidth::fitsContent, 0, 150, 30,
         200, std::nullopt, 150},
    };
    for (const auto& c : cases) {
        auto options = c.count == 3 ? iconic : numbered(c.count);
        for (auto& o : options) {
            if (c.density == SelectDensity::compact) {
                o.label = SelectLabel::verbatim(o.label.resolved().substr(7));
            }
        }
        Committed committed;
        auto panel = TembraSelectPanel<std::string>(options, "v0", c.triggerWidth, c.density,
                                                    c.width, committed.action());
        auto h = host(panelHost(panel, c.cap), {600, 800});
        const auto tree = fresh(*h);
        const auto frame = tree.findTag("selectPanelChrome")->frame;
        EXPECT_GE(frame.width, c.expectWidth) << c.what;
        if (c.exactWidth) {
            EXPECT_EQ(frame.width, *c.exactWidth) << c.what;
        }
        if (c.expectHeight) {
            EXPECT_EQ(frame.height, *c.expectHeight) << c.what;
        }
        if (c.density == SelectDensity::compact) {
            EXPECT_EQ(rows(tree, "compactSelectRow").size(), 3u) << c.what;
            EXPECT_TRUE(rows(tree).empty()) << c.what;
            EXPECT_EQ(tree.findText("Second line"), nullptr) << c.what;
        } else if (c.count == 3) {
            const auto all = rows(tree);
            const auto strokes = [](const UI::LaidOutNode* row) {
                return row->findAll([](const UI::LaidOutNode& n) { return n.stroke.has_value(); })
                    .size();
            };
            EXPECT_GT(strokes(all[0]), 0u) << "the icon";
            EXPECT_EQ(strokes(all[2]), 0u) << "no icon";
            const auto* second = tree.findText("Second line");
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->foreground, color(light().inkSecondary));
            EXPECT_GT(second->frame.minY(), tree.findText("Option 1")->frame.maxY() - 0.5);
        }
    }
}

TEST(TembraMultiSelectTest, TogglingKeepsThePanelOpenAndCountsEveryValue) {
    Lines lines;
    Stored<std::set<std::string>> selection({"elsewhere"});
    auto options = numbered(3);
    options.push_back(SelectOption<std::string>::verbatim("v1", "Same value"));
    auto select = TembraMultiSelect<std::string>(
        selection.binding(), options, Style::field(), SelectPanelWidth::matchesTrigger,
        {"search.placeholder", {}}, [] { return trigger("Tags"); });
    auto h = host(hosted(select, lines), {500, 500});
    EXPECT_EQ(triggerButton(fresh(*h))->accessibilityValue, "1 selected");
    EXPECT_EQ(fresh(*h).findTag("inputRing"), nullptr);

    clickTag(*h, "selectTrigger");
    EXPECT_NE(fresh(*h).findTag("inputRing"), nullptr) << "focused look while open";
    clickText(*h, "Same value");
    EXPECT_EQ(*selection.value, (std::set<std::string>{"elsewhere", "v1"}));
    auto tree = fresh(*h);
    EXPECT_NE(tree.findTag("selectPanelChrome"), nullptr);
    EXPECT_EQ(triggerButton(tree)->accessibilityValue, "2 selected");
    EXPECT_EQ(announcedRows(tree), (std::vector<int>{1, 3})) << "both rows of the checked value";
    for (const auto* row : rows(tree)) {
        EXPECT_NE(washFill(*row), color(light().surfaceSelected)) << "the check box alone shows it";
    }
    EXPECT_TRUE(litRows(tree).empty() || litRows(tree) == std::vector<int>{3})
        << "a click moves no highlight";

    // Keys: with no highlight Up takes the last row; Return toggles and keeps the highlight.
    h->pointerMoved({1, 499});
    ASSERT_TRUE(h->keyPressed(press(UI::Key::up)));
    EXPECT_EQ(litRows(fresh(*h)), std::vector<int>{3});
    ASSERT_TRUE(h->keyPressed(press(UI::Key::enter)));
    tree = fresh(*h);
    EXPECT_EQ(*selection.value, std::set<std::string>{"elsewhere"});
    EXPECT_EQ(litRows(tree), std::vector<int>{3});
    EXPECT_NE(tree.findTag("selectPanelChrome"), nullptr);
    EXPECT_EQ(*lines.lines, std::vector<std::string>{"overlay multiSelect -> true"});

    ASSERT_TRUE(h->keyPressed(press(UI::Key::escape)));
    tree = fresh(*h);
    EXPECT_EQ(tree.findTag("selectPanelChrome"), nullptr);
    EXPECT_EQ(tree.findTag("inputRing"), nullptr) << "the focused look goes with the panel";
    EXPECT_EQ(lines.lines->back(), "overlay multiSelect -> false");
    EXPECT_EQ(lines.lines->size(), 2u);
}

TEST(TembraMultiSelectPanelTest, HighlightMovesAndReturnByTable) {
    using Panel = TembraMultiSelectPanel<int>;
    struct Move {
        std::optional<int> from;
        int count, step;
        bool handled;
        std::optional<int> expected;
    };
    const Move moves[] = {
        {std::nullopt, 4, -1, true, 3},
        {std::nullopt, 4, 1, true, 0},
        {3, 4, 1, true, 0},
        {0, 4, -1, true, 3},
        {0, 1, 1, true, 0},
        {0, 1, -1, true, 0},
        {std::nullopt, 0, 1, false, std::nullopt},
        {5, 3, 1, true, 0},
        {5, 3, -1, true, 1},
    };
    for (const auto& m : moves) {
        std::optional<int> h = m.from;
        const UI::Binding<std::optional<int>> highlighted{[&] { return h; },
                                                          [&](std::optional<int> v) { h = v; }};
        EXPECT_EQ(Panel::moveHighlight(highlighted, m.step, m.count), m.handled);
        EXPECT_EQ(h, m.expected);
    }
    std::vector<SelectOption<int>> three{SelectOption<int>::verbatim(1, "a"),
                                         SelectOption<int>::verbatim(2, "b"),
                                         SelectOption<int>::verbatim(3, "c")};
    std::vector<int> toggled;
    const std::function<void(int)> onToggle = [&](int v) { toggled.push_back(v); };
    EXPECT_FALSE(Panel::toggleHighlighted(std::nullopt, three, onToggle));
    EXPECT_FALSE(Panel::toggleHighlighted(5, three, onToggle)) << "shrunk options";
    EXPECT_FALSE(Panel::toggleHighlighted(0, {}, onToggle));
    EXPECT_TRUE(Panel::toggleHighlighted(2, three, onToggle));
    EXPECT_EQ(toggled, std::vector<int>{3});
}

TEST(TembraMultiSelectPanelTest, EmptyPanelPassesEveryKeyOn) {
    std::vector<int> toggled;
    auto panel = TembraMultiSelectPanel<int>({}, {}, 0, SelectPanelWidth::fitsContent,
                                             [&](int v) { toggled.push_back(v); });
    auto h = host(panelHost(panel, std::nullopt), {600, 800});
    const auto tree = fresh(*h);
    EXPECT_EQ(tree.findTag("selectPanelChrome")->frame.width, 200);
    for (const auto key : {UI::Key::up, UI::Key::down, UI::Key::enter}) {
        EXPECT_FALSE(h->keyPressed(press(key)));
    }
    EXPECT_TRUE(toggled.empty());
}

TEST(SelectTriggerChromeTest, ChipColoursFieldFocusAndPlainAddsNothing) {
    const Palette& p = light();
    struct Case {
        bool set;
        TokenColor fill, border, text;
    };
    for (const auto& c : {Case{true, p.accentSoft, p.accentLine, p.accent},
                          Case{false, p.surface, p.lineStrong, p.ink}}) {
        auto chip = SelectTriggerChrome(UI::Text("Chip"), Style::chip(c.set), true);
        auto h = host(UI::View(chip).frame(300, 100), {300, 100});
        const auto tree = fresh(*h);
        EXPECT_EQ(tree.findTag("chipFill")->fill, color(c.fill));
        EXPECT_EQ(tree.findTag("chipBorder")->stroke, color(c.border));
        EXPECT_EQ(tree.findText("Chip")->foreground, color(c.text));
        EXPECT_EQ(tree.findTag("selectTriggerChip")->frame.height, 26);
        EXPECT_EQ(tree.findTag("inputRing"), nullptr) << "chips ignore focus";
        EXPECT_EQ(washFill(*tree.findTag("hoverWash")), color(TokenColor::clear()));
        const auto frame = tree.findTag("selectTriggerChip")->frame;
        h->pointerMoved({frame.midX(), frame.midY()});
        EXPECT_EQ(washFill(*settled(*h).findTag("hoverWash")),
                  color(c.set ? p.accentSoft : p.surfaceHover));
    }
    for (const bool focused : {true, false}) {
        auto field = SelectTriggerChrome(UI::Text("Field"), Style::field(), focused);
        auto h = host(UI::View(field).frame(300, 100), {300, 100});
        const auto tree = fresh(*h);
        EXPECT_EQ(tree.findTag("inputRing") != nullptr, focused);
        EXPECT_EQ(tree.findTag("inputBorder")->stroke, color(focused ? p.accent : p.lineStrong));
    }
    auto plain =
        SelectTriggerChrome(UI::Fill({}).frame(50, 20).tag("content"), Style::plain(), true);
    auto h = host(UI::View(plain).tag("chromed").frame(300, 100), {300, 100});
    const auto tree = fresh(*h);
    EXPECT_EQ(tree.findTag("chromed")->frame, tree.findTag("content")->frame);
    EXPECT_EQ(tree.findTag("content")->frame.width, 50);

    EXPECT_NE(Style::chip(true), Style::chip(false));
    EXPECT_EQ(Style::field(), Style::field());
    EXPECT_NE(Style::field(), Style::plain());
}

}  // namespace select_family_test
