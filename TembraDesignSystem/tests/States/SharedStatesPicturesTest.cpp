#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Navigation/DestinationContent.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace shared_states_pictures_test {

using namespace TembraDesignSystem;
using Role = TembraButton::Role;

// One content area of the window: the canvas colour, a hairline round it.
UI::View area(const Theme& theme, UI::View content) {
    return content.frame(460, 340)
        .background(UI::Fill(toColor(theme.palette.canvas)))
        .overlay(UI::ShapeView({}, std::nullopt, toColor(theme.palette.line), 1, true));
}

UI::View scene(const Theme& theme) {
    auto placeholder = UI::View(DestinationContent(Destination::insights, ScreenComposition()));
    auto empty = UI::View(CenteredSurface(
        UI::View(EmptyState(IconName::people, {"nav.people", {}}, {"nav.placeholder.body", {}},
                            false, StateAction{{"common.ok", {}}, [] {}}, Role::primary,
                            IconName::check, StateAction{{"nav.settings", {}}, [] {}}))));
    auto degraded = UI::View(CenteredSurface(UI::View(
        DegradedState(IconName::warn, {"shell.failed.title", {}}, {"shell.failed.body", {}}, false,
                      StateAction{{"shell.failed.retry", {}}, [] {}}, Role::primary))));
    auto loading = UI::View(DefaultLoadingPlaceholder())
                       .padding(24)
                       .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                            .maxHeight = UI::infinity,
                                            .alignment = UI::Alignment::top()});
    return UI::VStack(UI::HorizontalAlignment::leading, 0,
                      {UI::HStack(UI::VerticalAlignment::top, 0,
                                  {area(theme, placeholder), area(theme, empty)}),
                       UI::HStack(UI::VerticalAlignment::top, 0,
                                  {area(theme, degraded), area(theme, loading)})})
        .environment<TembraThemeKey>(theme);
}

TEST(SharedStatesPicturesTest, PlaceholderEmptyDegradedAndLoadingInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_STATES_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(scene(*theme), nullptr, &clock);
        widget.resize(920, 680);
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());
        const auto tree = widget.host().inspect();
        EXPECT_NE(tree.findTag("placeholder.insights"), nullptr);
        EXPECT_NE(tree.findTag("stateSecondaryAction"), nullptr);
        EXPECT_NE(tree.findTag("loadingPlaceholder"), nullptr);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("states-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-states-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr)
            std::filesystem::remove(path);
    }
}

}  // namespace shared_states_pictures_test
