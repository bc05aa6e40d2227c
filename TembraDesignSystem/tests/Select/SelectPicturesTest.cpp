#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Pickers/HuePicker.h"
#include "TembraDesignSystem/Pickers/TembraPicker.h"
#include "TembraDesignSystem/Select/TembraMultiSelect.h"
#include "TembraDesignSystem/Select/TembraSelect.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace select_pictures_test {

using namespace TembraDesignSystem;
using Style = SelectTriggerStyle;

// A value owned by the scene, as a screen model would own it.
template <class T>
UI::Binding<T> held(T initial) {
    auto value = std::make_shared<T>(std::move(initial));
    return {[value] { return *value; }, [value](T next) { *value = std::move(next); }};
}

UI::View caption(const Theme& theme, std::string text) {
    return UI::Text(std::move(text))
        .font(theme.font(11, TembraWeight::semibold))
        .foregroundColor(toColor(theme.palette.inkTertiary));
}

UI::View triggerText(const Theme& theme, std::string text) {
    return UI::Text(std::move(text))
        .font(theme.font(13, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.ink));
}

// Each open select draws its panel in a host of its own, so several can be open in one picture.
UI::View area(const Theme& theme, std::string title, UI::View control, double width) {
    return anchoredPanelHost(
        UI::VStack(UI::HorizontalAlignment::leading, 8, {caption(theme, std::move(title)), control})
            .padding(20)
            .frame(width, 400, UI::Alignment::topLeading()));
}

UI::View sortSelect(const Theme&) {
    using O = SelectOption<std::string>;
    std::vector<O> options{
        O::verbatim("due", "Due date", IconName::clock),
        O::verbatim("created", "Date created", IconName::calendar),
        O::verbatim("meeting", "Meeting", IconName::meetings,
                    "Grouped by the meeting they came from"),
        O::verbatim("owner", "Owner", IconName::user),
        O::verbatim("priority", "Priority", IconName::starFilled, "Starred items first"),
    };
    return TembraSelect<std::string>(
        held<std::string>("meeting"), options, Style::chip(true), SelectDensity::regular,
        std::nullopt, SelectPanelWidth::fitsContent, [] { return UI::Text("Sort: Meeting"); });
}

UI::View hourSelect(const Theme& theme) {
    std::vector<SelectOption<int>> hours;
    for (int hour = 0; hour < 24; ++hour) {
        char text[3];
        std::snprintf(text, sizeof text, "%02d", hour);
        hours.push_back(SelectOption<int>::verbatim(hour, text));
    }
    return TembraSelect<int>(held(9), hours, Style::plain(), SelectDensity::compact, std::nullopt,
                             SelectPanelWidth::fitsContent,
                             [theme] { return triggerText(theme, "09"); });
}

UI::View tagSelect(const Theme& theme) {
    using O = SelectOption<std::string>;
    std::vector<O> tags{O::verbatim("design", "Design review", IconName::tags),
                        O::verbatim("hiring", "Hiring", IconName::people),
                        O::verbatim("planning", "Quarterly planning", IconName::calendar),
                        O::verbatim("research", "User research"),
                        O::verbatim("support", "Support rotation"),
                        O::verbatim("lectures", "Lectures", IconName::courses)};
    return UI::View(TembraMultiSelect<std::string>(
                        held<std::set<std::string>>({"design", "planning", "archived"}), tags,
                        Style::field(), SelectPanelWidth::matchesTrigger,
                        {"search.placeholder", {}},
                        [theme] { return triggerText(theme, "3 tags"); }))
        .frame(260, std::nullopt);
}

UI::View formPickers(const Theme& theme) {
    const std::vector<std::pair<int, std::string>> reminders{
        {5, "5 minutes before"}, {10, "10 minutes before"}, {30, "30 minutes before"}};
    auto picker = [&](int value) {
        return UI::View(TembraPicker<int>(held(value), reminders, {"search.placeholder", {}}))
            .frame(220, std::nullopt);
    };
    auto chip = [&](bool isSet, std::string text) {
        return UI::View(TembraSelect<int>(held(0), {SelectOption<int>::verbatim(0, text)},
                                          Style::chip(isSet), SelectDensity::regular, std::nullopt,
                                          SelectPanelWidth::fitsContent,
                                          [text] { return UI::Text(text); }));
    };
    return UI::HStack(
        UI::VerticalAlignment::top, 28,
        {UI::VStack(UI::HorizontalAlignment::leading, 8,
                    {caption(theme, "Form picker"), picker(10),
                     caption(theme, "Form picker, selection not among the options"), picker(45)}),
         UI::VStack(UI::HorizontalAlignment::leading, 8,
                    {caption(theme, "Hue picker"),
                     UI::View(HuePicker(held(Palette::EventHue::teal))).fixedSize(),
                     caption(theme, "Chips, set and unset"),
                     UI::HStack(UI::VerticalAlignment::center, 8,
                                {chip(true, "Tag: Design"), chip(false, "Any tag")})})});
}

constexpr double sceneWidth = 940;
constexpr double sceneHeight = 560;

UI::View scene(const Theme& theme) {
    auto top = UI::HStack(UI::VerticalAlignment::top, 0,
                          {area(theme, "Single select, regular", sortSelect(theme), 330),
                           area(theme, "Single select, compact", hourSelect(theme), 200),
                           area(theme, "Multi select, three checked (one not among the options)",
                                tagSelect(theme), 410)});
    auto content = UI::VStack(UI::HorizontalAlignment::leading, 0,
                              {top, formPickers(theme).padding(UI::EdgeInsets{0, 20, 20, 20})})
                       .frame(sceneWidth, sceneHeight, UI::Alignment::topLeading())
                       .background(UI::Fill(toColor(theme.palette.canvas)));
    return applyTheme(content, theme);
}

void clickOn(UI::ViewHost& host, const UI::LaidOutNode* node) {
    ASSERT_NE(node, nullptr);
    host.click({node->frame.midX(), node->frame.midY()});
    host.update();
}

TEST(SelectPicturesTest, OpenSelectsPickerAndHuesInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_SELECT_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(scene(*theme), nullptr, &clock);
        widget.resize(static_cast<int>(sceneWidth), static_cast<int>(sceneHeight));
        widget.render(1);
        auto& host = widget.host();
        auto triggers = host.inspect().findAll(
            [](const UI::LaidOutNode& n) { return n.tag == "selectTrigger"; });
        ASSERT_GE(triggers.size(), 3u);
        const auto sort = triggers[0]->frame;
        const auto hours = triggers[1]->frame;
        const auto tags = triggers[2]->frame;
        host.click({sort.midX(), sort.midY()});
        host.update();
        host.click({hours.midX(), hours.midY()});
        host.update();
        host.click({tags.midX(), tags.midY()});
        host.update();
        // The multi-select panel opened last and holds the keys: Down, Down highlights row 1.
        EXPECT_TRUE(host.keyPressed({UI::Key::down, "", 0}));
        EXPECT_TRUE(host.keyPressed({UI::Key::down, "", 0}));
        host.pointerMoved({sceneWidth - 5, sceneHeight - 5});
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());

        const auto tree = host.inspect();
        const auto panels =
            tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "selectPanelChrome"; });
        EXPECT_EQ(panels.size(), 3u);
        EXPECT_NE(tree.findText("Grouped by the meeting they came from"), nullptr);
        EXPECT_NE(tree.findText("23"), nullptr);
        const auto checked = tree.findAll([](const UI::LaidOutNode& n) {
            return n.tag == "selectPanelRow" && n.findTag("checkGlyph") != nullptr &&
                   n.find([](const UI::LaidOutNode& e) { return e.isButton && e.isSelected; });
        });
        EXPECT_EQ(checked.size(), 2u);
        const auto* hiring = tree.findText("Hiring");
        ASSERT_NE(hiring, nullptr);
        const auto* row = tree.find([&](const UI::LaidOutNode& n) {
            return n.tag == "selectPanelRow" &&
                   n.frame.contains({hiring->frame.midX(), hiring->frame.midY()});
        });
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(Testing::washFill(*row), toColor(theme->palette.surfaceHover))
            << "the keyboard highlight";

        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("selects-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-selects-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

}  // namespace select_pictures_test
