#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Pickers/HuePicker.h"
#include "TembraDesignSystem/Pickers/PickerPanelChrome.h"
#include "TembraDesignSystem/Pickers/TembraPicker.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace pickers_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;
using Hue = Palette::EventHue;

// A value kept outside the view tree, counting its writes.
template <class T>
struct Held {
    std::shared_ptr<T> value;
    std::shared_ptr<int> writes = std::make_shared<int>(0);
    explicit Held(T initial) : value(std::make_shared<T>(std::move(initial))) {}
    UI::Binding<T> binding() const {
        return {[v = value] { return *v; },
                [v = value, w = writes](T next) {
                    *v = std::move(next);
                    ++*w;
                }};
    }
};

// The held values do not tell the host when they change, so every look starts a fresh pass.
UI::LaidOutNode look(UI::ViewHost& h) {
    h.invalidate();
    return settled(h);
}

void clickAt(UI::ViewHost& h, const UI::LaidOutNode* node) {
    ASSERT_NE(node, nullptr);
    h.click({node->frame.midX(), node->frame.midY()});
    h.update();
}

std::vector<const UI::LaidOutNode*> tagged(const UI::LaidOutNode& tree, const std::string& tag) {
    return tree.findAll([&](const UI::LaidOutNode& n) { return n.tag == tag; });
}

// --- Hue picker -------------------------------------------------------------------------------

TEST(HuePickerTest, ChosenHueCarriesCheckAndRingOutsideItsFaceWithoutChangingTheRow) {
    const Palette& p = Theme::light().palette;
    for (const Hue chosen : {Hue::teal, Hue::graphite, Hue::indigo}) {
        Held<Hue> selection(chosen);
        auto h = host(UI::View(HuePicker(selection.binding())).fixedSize().tag("row"), {400, 100});
        const auto tree = look(*h);
        const auto* row = tree.findTag("row");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->frame.width, 8 * 22 + 7 * 8) << "the ring takes no layout space";
        EXPECT_EQ(row->frame.height, 22);

        const auto swatches = tagged(tree, "hueSwatch");
        ASSERT_EQ(swatches.size(), 8u);
        const auto& order = allEventHues();
        for (std::size_t i = 0; i < swatches.size(); ++i) {
            const auto* s = swatches[i];
            const bool isChosen = order[i] == chosen;
            const auto colours = p.eventColors(order[i]);
            SCOPED_TRACE(std::string(rawValue(order[i])));
            EXPECT_EQ(s->frame.width, 22);
            EXPECT_EQ(s->frame.minX() - row->frame.minX(), static_cast<double>(i) * 30);
            EXPECT_EQ(s->findTag("hueFill")->fill, color(colours.fill));
            const auto* border = s->findTag("hueBorder");
            ASSERT_NE(border, nullptr);
            EXPECT_EQ(border->stroke, color(p.line));
            EXPECT_EQ(border->strokeWidth, 1);
            EXPECT_EQ(border->frame, s->frame);

            const auto* check = s->findTag("hueCheck");
            const auto* ring = s->findTag("hueRing");
            EXPECT_EQ(check != nullptr, isChosen);
            EXPECT_EQ(ring != nullptr, isChosen);
            EXPECT_EQ(s->isSelected, isChosen);
            if (!isChosen) {
                continue;
            }
            EXPECT_TRUE(check->accessibilityHidden);
            const auto* glyph =
                check->find([](const UI::LaidOutNode& n) { return n.stroke.has_value(); });
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(glyph->stroke, color(colours.ink));
            EXPECT_EQ(check->frame.width, 12);
            EXPECT_EQ(ring->stroke, color(colours.ink));
            EXPECT_EQ(ring->strokeWidth, 1.5);
            EXPECT_EQ(ring->frame.minX(), s->frame.minX() - 2.5);
            EXPECT_EQ(ring->frame.minY(), s->frame.minY() - 2.5);
            EXPECT_EQ(ring->frame.width, 27);
            EXPECT_EQ(ring->frame.height, 27);
        }
    }
}

TEST(HuePickerTest, ClickingWritesTheHueEvenWhenAlreadyChosen) {
    Held<Hue> selection(Hue::sage);
    auto h = host(UI::View(HuePicker(selection.binding())).fixedSize(), {400, 100});
    clickAt(*h, tagged(look(*h), "hueSwatch")[6]);
    EXPECT_EQ(*selection.value, Hue::plum);
    EXPECT_EQ(*selection.writes, 1);
    const auto tree = look(*h);
    EXPECT_NE(tagged(tree, "hueSwatch")[6]->findTag("hueCheck"), nullptr) << "redrawn as chosen";
    EXPECT_EQ(tagged(tree, "hueSwatch")[1]->findTag("hueCheck"), nullptr);

    clickAt(*h, tagged(look(*h), "hueSwatch")[6]);
    EXPECT_EQ(*selection.value, Hue::plum);
    EXPECT_EQ(*selection.writes, 2) << "no empty choice: the click writes plum again";

    // Between swatches nothing is hit.
    const auto gap = tagged(look(*h), "hueSwatch")[2]->frame;
    h->click({gap.maxX() + 4, gap.midY()});
    EXPECT_EQ(*selection.writes, 2);
}

TEST(HuePickerTest, SwatchesReadAsButtonsNamedByTheirHue) {
    Held<Hue> selection(Hue::amber);
    auto h = host(UI::View(HuePicker(selection.binding())).fixedSize(), {400, 100});
    const auto tree = look(*h);
    const auto swatches = tagged(tree, "hueSwatch");
    const std::vector<std::string> names{"Graphite", "Sage", "Rust", "Rose",
                                         "Amber",    "Teal", "Plum", "Indigo"};
    ASSERT_EQ(swatches.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(swatches[i]->accessibilityLabel, names[i]);
        EXPECT_TRUE(swatches[i]->isButton);
        EXPECT_EQ(swatches[i]->isSelected, i == 4);
    }
}

TEST(HuePickerTest, HueMissingFromThePaletteUsesSurfaceAndInk) {
    Theme theme = Theme::dark();
    theme.palette.eventFill.erase(Hue::rose);
    theme.palette.eventInk.erase(Hue::rose);
    Held<Hue> selection(Hue::rose);
    auto h =
        host(applyTheme(UI::View(HuePicker(selection.binding())).fixedSize(), theme), {400, 100});
    const auto tree = look(*h);
    const auto* rose = tagged(tree, "hueSwatch")[3];
    EXPECT_EQ(rose->findTag("hueFill")->fill, color(theme.palette.surface));
    EXPECT_EQ(rose->findTag("hueRing")->stroke, color(theme.palette.ink));
}

// --- Picker panel chrome ----------------------------------------------------------------------

// Content that takes any width it is offered and reports it.
UI::View stretchy(double height) {
    return UI::Fill({})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity})
        .frame(std::nullopt, height)
        .tag("content");
}

TEST(PickerPanelChromeTest, PanelIsA248CardAroundContentLaidOut224Wide) {
    struct Case {
        PickerPanelDress dress;
        double outerWidth;
        double outerHeight;
        bool card;
    };
    const Case cases[] = {
        {PickerPanelDress::panel, 248, 180 + 24, true},
        {PickerPanelDress::embedded, 224, 180, false},
    };
    for (const auto& c : cases) {
        auto chrome = UI::View(PickerPanelChrome(stretchy(180), c.dress)).tag("chrome");
        auto h = host(UI::VStack(UI::HorizontalAlignment::leading, 0, {chrome, UI::Spacer()})
                          .frame(600, 600, UI::Alignment::topLeading()),
                      {600, 600});
        const auto tree = look(*h);
        const auto* outer = tree.findTag("chrome");
        const auto* content = tree.findTag("content");
        ASSERT_TRUE(outer != nullptr && content != nullptr);
        EXPECT_EQ(outer->frame.width, c.outerWidth);
        EXPECT_EQ(outer->frame.height, c.outerHeight) << "height follows the content";
        EXPECT_EQ(content->frame.width, 224) << "the content is 224 wide in both dresses";
        EXPECT_EQ(tree.findTag("selectPanelChrome") != nullptr, c.card);
        if (c.card) {
            EXPECT_EQ(content->frame.minX() - outer->frame.minX(), 12);
            EXPECT_EQ(content->frame.minY() - outer->frame.minY(), 12);
            EXPECT_EQ(tree.findTag("selectPanelChrome")->frame.width, 248);
        } else {
            EXPECT_EQ(content->frame.minX(), outer->frame.minX());
        }
    }
}

// --- Form picker ------------------------------------------------------------------------------

UI::View hostedPicker(UI::View picker) {
    return anchoredPanelHost(
        picker.frame(240, std::nullopt).padding(20).frame(500, 500, UI::Alignment::topLeading()));
}

std::string triggerText(const UI::LaidOutNode& tree) {
    const auto* shown = tree.findTag("pickerTriggerText");
    if (shown == nullptr) {
        return "<none>";
    }
    const auto* text = shown->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
    return text != nullptr ? text->text : "<none>";
}

const UI::LaidOutNode* pickerButton(const UI::LaidOutNode& tree) {
    return tree.find(
        [](const UI::LaidOutNode& n) { return n.isButton && n.accessibilityValue.has_value(); });
}

TEST(TembraPickerTest, TriggerShowsTheFirstMatchingLabelAndFollowsTheBinding) {
    Held<int> selection(2);
    auto picker = TembraPicker<int>(
        selection.binding(),
        std::vector<std::pair<int, std::string>>{
            {1, "One"}, {2, "search.placeholder"}, {2, "Second two"}, {3, "Three"}},
        LocalizedKey{"search.clear", {}});
    auto h = host(hostedPicker(picker), {500, 500});
    auto tree = look(*h);
    EXPECT_EQ(triggerText(tree), "search.placeholder") << "verbatim, never looked up";
    const auto* button = pickerButton(tree);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibilityValue, "search.placeholder");
    EXPECT_EQ(button->accessibilityLabel, Strings::localized({"search.clear", {}}));
    const auto* shown = tree.findTag("pickerTriggerText")->find([](const UI::LaidOutNode& n) {
        return n.kind == "Text";
    });
    EXPECT_EQ(shown->foreground, color(Theme::light().palette.ink));

    *selection.value = 3;  // changed by its owner, outside the picker
    tree = look(*h);
    EXPECT_EQ(triggerText(tree), "Three");
    EXPECT_EQ(pickerButton(tree)->accessibilityValue, "Three");

    *selection.value = 9;
    tree = look(*h);
    EXPECT_EQ(triggerText(tree), "");
    EXPECT_EQ(pickerButton(tree)->accessibilityValue, "");
}

TEST(TembraPickerTest, KeyLabelsAreLookedUpAndAnUnknownSelectionStillOpensAndCommits) {
    Held<std::string> selection("missing");
    auto picker = TembraPicker<std::string>(
        selection.binding(),
        std::vector<std::pair<std::string, LocalizedKey>>{{"a", {"search.placeholder", {}}},
                                                          {"b", {"search.clear", {}}}},
        LocalizedKey{"search.clear", {}});
    auto h = host(hostedPicker(picker), {500, 500});
    auto tree = look(*h);
    EXPECT_EQ(triggerText(tree), "");
    EXPECT_EQ(tree.findTag("inputRing"), nullptr);

    clickAt(*h, tree.findTag("selectTrigger"));
    tree = look(*h);
    const auto* panel = tree.findTag("selectPanelChrome");
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(tree.findTag("inputRing"), nullptr) << "an open picker shows the focused field";
    EXPECT_GE(panel->frame.width, tree.findTag("selectTrigger")->frame.width)
        << "the panel is as wide as the trigger";
    EXPECT_EQ(tree.findTag("selectTriggerField")->frame.width, 240);
    const auto* clear = tree.findText(Strings::localized({"search.clear", {}}));
    ASSERT_NE(clear, nullptr);
    EXPECT_GT(clear->frame.minY(), tree.findTag("selectTrigger")->frame.maxY());

    clickAt(*h, clear);
    EXPECT_EQ(*selection.value, "b");
    tree = look(*h);
    EXPECT_EQ(tree.findTag("selectPanelChrome"), nullptr);
    EXPECT_EQ(triggerText(tree), Strings::localized({"search.clear", {}}));
}

}  // namespace pickers_test
