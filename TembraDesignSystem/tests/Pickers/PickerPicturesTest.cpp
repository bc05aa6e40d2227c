#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Controls/TembraSelectionBar.h"
#include "TembraDesignSystem/Controls/TembraStepper.h"
#include "TembraDesignSystem/Controls/TembraTextEditor.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Pickers/DuePanel.h"
#include "TembraDesignSystem/Pickers/TembraDateTimePicker.h"
#include "TembraDesignSystem/Pickers/TembraTimeSelect.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace picker_pictures_test {

using namespace TembraDesignSystem;
using Bar = TembraSelectionBar;

template <class T>
UI::Binding<T> held(T initial) {
    auto value = std::make_shared<T>(std::move(initial));
    return {[value] { return *value; }, [value](T next) { *value = std::move(next); }};
}

constexpr std::int64_t mar10at0905 = 1773129900000;

UI::View dressed(const Theme& theme, UI::View content, double width, double height) {
    return applyTheme(
        anchoredPanelHost(content.padding(20).frame(width, height, UI::Alignment::topLeading()))
            .background(UI::Fill(toColor(theme.palette.canvas))),
        theme);
}

UI::View bars() {
    auto acts = [] {
        return std::vector<Bar::Item>{
            Bar::Act(
                Bar::Glyph::text({"format.bold.glyph"}, TembraWeight::bold, false, false, false),
                {"format.bold"}, true, [] {}),
            Bar::Act(Bar::Glyph::text({"format.italic.glyph"}, TembraWeight::regular, true, false,
                                      false),
                     {"format.italic"}, false, [] {}),
            Bar::Act(Bar::Glyph::text({"format.strikethrough.glyph"}, TembraWeight::regular, false,
                                      true, false),
                     {"format.strikethrough"}, false, [] {}),
            Bar::Act(
                Bar::Glyph::text({"format.code.glyph"}, TembraWeight::medium, false, false, true),
                {"format.code"}, false, [] {}),
            Bar::Separator{},
            Bar::Act(Bar::Glyph::icon(IconName::link), {"format.link"}, false, [] {}),
            Bar::Act(Bar::Glyph::labelled({"selectableText.menu.copy"}, IconName::copy),
                     {"selectableText.menu.copy"}, false, [] {}),
        };
    };
    return UI::VStack(
        UI::HorizontalAlignment::leading, 24,
        {UI::View(Bar(Bar::Dress::overlay, {"format.bar"}, acts())).fixedSize(),
         UI::View(Bar(Bar::Dress::floatingChrome, {"format.bar"}, acts())).fixedSize()});
}

UI::View controls() {
    return UI::HStack(
        UI::VerticalAlignment::top, 24,
        {UI::View(TembraStepper(
                      {"composer.time.later"}, {"composer.time.earlier"},
                      [](TembraStepper::Direction, bool) {}, [](TembraStepper::Direction) {}))
             .tag("picturesStepper"),
         UI::View(TembraTextEditor(held<std::string>(""), 88,
                                   LocalizedKey{"composer.notes.placeholder", {}}))
             .frame(280, std::nullopt)});
}

struct Picture {
    std::string name;
    std::function<UI::View(const Theme&)> scene;
    double width, height;
    std::string clickTag;  // opened or focused before the picture is taken
    // Device pixels per point: the bars' 12-point italic and struck glyphs are told apart only
    // above one.
    double scale = 1;
};

TEST(PickerPicturesTest, PickersBarsStepperAndEditorInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_PICKERS_PNG_DIR");
    const std::vector<Picture> pictures{
        {"datetime",
         [](const Theme& t) {
             return dressed(t,
                            UI::View(TembraDateTimePicker(held(mar10at0905), true,
                                                          std::string("Europe/Berlin")))
                                .frame(260, std::nullopt),
                            320, 560);
         },
         320, 560, "dateTimeField"},
        {"due",
         [](const Theme& t) {
             auto panel =
                 DuePanel(mar10at0905, true, held(true), [](std::optional<std::int64_t>) {});
             panel.clearLabel = LocalizedKey{"due.clear", {}};
             return dressed(t, UI::View(panel).fixedSize(), 320, 520);
         },
         320, 520, ""},
        {"time",
         [](const Theme& t) {
             return dressed(
                 t,
                 UI::View(TembraTimeSelect(held(18 * 60), 17 * 60, {"composer.time.hour"}))
                     .frame(200, std::nullopt),
                 280, 420);
         },
         280, 420, "timeSelect"},
        {"bars", [](const Theme& t) { return dressed(t, bars(), 560, 160); }, 560, 160, "", 2},
        {"controls", [](const Theme& t) { return dressed(t, controls(), 400, 200); }, 400, 200,
         "picturesStepper"},
    };
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        for (const auto& picture : pictures) {
            Async::ManualClock clock;
            UI::HostingWidget widget(picture.scene(*theme), nullptr, &clock);
            widget.resize(static_cast<int>(picture.width), static_cast<int>(picture.height));
            widget.render(1);
            auto& host = widget.host();
            if (!picture.clickTag.empty()) {
                const auto* node = host.inspect().findTag(picture.clickTag);
                ASSERT_NE(node, nullptr) << picture.name;
                host.click({node->frame.midX(), node->frame.y + 4});
                host.update();
            }
            widget.render(1);
            clock.advance(std::chrono::seconds(1));
            widget.render(1);
            const QImage image = widget.render(picture.scale);
            ASSERT_FALSE(image.isNull());
            // The picture holds what it shows whole: a bar or panel cut at an edge hides faults.
            for (const auto* shown : host.inspect().findAll([](const UI::LaidOutNode& n) {
                     return n.tag == "selectionBar" || n.tag == "pickerPanel";
                 })) {
                EXPECT_LE(shown->frame.maxX(), picture.width) << picture.name << " " << shown->tag;
                EXPECT_LE(shown->frame.maxY(), picture.height) << picture.name << " " << shown->tag;
            }
            const std::string name =
                picture.name + (theme == &Theme::light() ? "-light" : "-dark") + ".png";
            const auto path = keep != nullptr
                                  ? std::filesystem::path(keep) / name
                                  : std::filesystem::temp_directory_path() /
                                        ("tembra-" + std::to_string(::getpid()) + "-" + name);
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 3000u) << name;
            if (keep == nullptr) {
                std::filesystem::remove(path);
            }
        }
    }
}

}  // namespace picker_pictures_test
