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
            Bar::Act(Bar::Glyph::text({"B"}, TembraWeight::bold, false, false, false), {"Bold"},
                     true, [] {}),
            Bar::Act(Bar::Glyph::text({"I"}, TembraWeight::regular, true, false, false), {"Italic"},
                     false, [] {}),
            Bar::Act(Bar::Glyph::text({"S"}, TembraWeight::regular, false, true, false),
                     {"Strikethrough"}, false, [] {}),
            Bar::Act(Bar::Glyph::text({"</>"}, TembraWeight::medium, false, false, true), {"Code"},
                     false, [] {}),
            Bar::Separator{},
            Bar::Act(Bar::Glyph::icon(IconName::link), {"Link"}, false, [] {}),
            Bar::Act(Bar::Glyph::labelled({"Copy"}, IconName::check), {"Copy"}, false, [] {}),
        };
    };
    return UI::VStack(
        UI::HorizontalAlignment::leading, 24,
        {UI::View(Bar(Bar::Dress::overlay, {"Formatting"}, acts())).fixedSize(),
         UI::View(Bar(Bar::Dress::floatingChrome, {"Selection"}, acts())).fixedSize()});
}

UI::View controls() {
    return UI::HStack(UI::VerticalAlignment::top, 24,
                      {UI::View(TembraStepper(
                                    {"Later"}, {"Earlier"}, [](TembraStepper::Direction, bool) {},
                                    [](TembraStepper::Direction) {}))
                           .tag("picturesStepper"),
                       UI::View(TembraTextEditor(held<std::string>(""), 88,
                                                 LocalizedKey{"search.placeholder", {}}))
                           .frame(280, std::nullopt)});
}

struct Picture {
    std::string name;
    std::function<UI::View(const Theme&)> scene;
    double width, height;
    std::string clickTag;  // opened or focused before the picture is taken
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
             panel.clearLabel = LocalizedKey{"composer.time.hour", {}};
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
        {"bars", [](const Theme& t) { return dressed(t, bars(), 360, 160); }, 360, 160, ""},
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
            const QImage image = widget.render(1);
            ASSERT_FALSE(image.isNull());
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
