#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QString>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Async/Clock.h"
#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraApp/Shell/LinuxShell.h"
#include "TembraApp/Shell/MainWindow.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TembraDesignSystem/Chrome/DevicePreferenceBinding.h"
#include "TembraDesignSystem/Chrome/PageContainer.h"
#include "TembraDesignSystem/Chrome/RailItem.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraApp::linux_shell_test {

using namespace TembraDesignSystem;
using TembraCore::DevicePreferences;
using TembraCore::Testing::TemporaryFolder;

std::string text(const std::string& key) {
    return Strings::localized({key, {}});
}

// A main window over a preferences file of its own, rendered offscreen at a given size.
struct Window {
    explicit Window(const std::filesystem::path& preferencesFile,
                    SystemAppearance system = {UI::ColorScheme::light, false})
        : preferences(std::make_shared<DevicePreferences>(preferencesFile)) {
        UI::Testing::ensureOffscreenApplication();
        window = std::make_unique<MainWindow>(preferences, system);
        resize(1440, 900);
    }
    void resize(double width, double height) { window->widget().host().setSize({width, height}); }
    UI::LaidOutNode tree() {
        window->widget().host().update();
        return window->widget().host().inspect();
    }
    void click(const std::string& tag) {
        const auto laidOut = tree();
        const auto* node = laidOut.findTag(tag);
        ASSERT_NE(node, nullptr) << tag;
        window->widget().host().click({node->frame.midX(), node->frame.midY()});
    }
    std::string breadcrumbLeaf() {
        const auto laidOut = tree();
        const auto* leaf = laidOut.findTag("breadcrumbLeaf");
        return leaf != nullptr ? leaf->text : std::string();
    }

    std::shared_ptr<DevicePreferences> preferences;
    std::unique_ptr<MainWindow> window;
};

std::optional<UI::Color> canvasOf(const UI::LaidOutNode& tree) {
    const auto* canvas = tree.findTag("shellCanvas");
    if (canvas == nullptr)
        return std::nullopt;
    const auto* fill = canvas->find([](const UI::LaidOutNode& n) { return n.fill.has_value(); });
    return fill != nullptr ? fill->fill : std::nullopt;
}

TEST(MainWindow, FirstSizeIsClampedToTheAvailableArea) {
    struct Case {
        UI::Size available, expected;
    };
    const Case cases[] = {
        {{1512, 944}, {1440, 900}},
        {{1920, 1055}, {1440, 949.5}},
        {{1280, 775}, {1280, 775}},
    };
    for (const Case& c : cases) {
        const UI::Size size = MainWindow::initialSize(c.available);
        EXPECT_DOUBLE_EQ(size.width, c.expected.width);
        EXPECT_DOUBLE_EQ(size.height, c.expected.height);
    }
}

TEST(MainWindow, ClosingItEndsTheEventLoop) {
    TemporaryFolder home;
    Window window(home.path() / "preferences.json");
    window.window->show();
    QTimer::singleShot(0, [&] { window.window->widget().close(); });
    // A bound on the wait, so that a window that fails to end the loop fails the test.
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QApplication::quit();
    });
    watchdog.start(60'000);
    QApplication::exec();
    EXPECT_FALSE(timedOut);
}

TEST(LinuxShell, RailItemsMoveTheBreadcrumbAndTheScreen) {
    TemporaryFolder home;
    Window window(home.path() / "preferences.json");
    EXPECT_EQ(window.breadcrumbLeaf(), text("nav.home"));
    EXPECT_NE(window.tree().findTag("placeholder.home"), nullptr);

    window.click("railItem.calendar");
    EXPECT_EQ(window.breadcrumbLeaf(), text("nav.calendar"));
    auto tree = window.tree();
    EXPECT_NE(tree.findTag("placeholder.calendar"), nullptr);
    EXPECT_EQ(tree.findTag("breadcrumbGroup")->text, text("nav.section.workspace"));

    window.click("railItem.tags");
    EXPECT_EQ(window.breadcrumbLeaf(), text("nav.tags"));
    EXPECT_EQ(window.tree().findTag("breadcrumbGroup")->text, text("nav.section.utilities"));

    // Without a flow coordinator, recording opens the live destination.
    window.click("recordButton");
    EXPECT_EQ(window.breadcrumbLeaf(), text("nav.live"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "preferences.json"))
        << "reading the stored choices never writes their defaults";
}

TEST(LinuxShell, TheThemeToggleStoresTheChoiceAndANewWindowKeepsIt) {
    TemporaryFolder home;
    const auto file = home.path() / "preferences.json";
    const UI::Color darkCanvas = toColor(Palette::dark().canvas);
    {
        Window window(file);
        window.click("themeToggle");
        EXPECT_EQ(window.preferences->stringValue(themePreferenceKey), "dark");
        EXPECT_EQ(canvasOf(window.tree()), darkCanvas);
    }
    Window restarted(file);
    EXPECT_EQ(canvasOf(restarted.tree()), darkCanvas);
    restarted.click("themeToggle");
    EXPECT_EQ(restarted.preferences->stringValue(themePreferenceKey), "light");
}

TEST(LinuxShell, FollowsTheDesktopOnlyWhileThePreferenceIsSystem) {
    TemporaryFolder home;
    Window window(home.path() / "preferences.json");
    auto canvas = [&] { return canvasOf(window.tree()); };
    window.window->setSystemAppearance({UI::ColorScheme::dark, false});
    EXPECT_EQ(canvas(), toColor(Palette::dark().canvas));
    // An unrecognised stored text behaves as "system".
    window.preferences->setString(themePreferenceKey, "Dark");
    window.window->setSystemAppearance({UI::ColorScheme::light, false});
    EXPECT_EQ(canvas(), toColor(Palette::light().canvas));
    window.preferences->setString(themePreferenceKey, "dark");
    EXPECT_EQ(canvas(), toColor(Palette::dark().canvas));
}

TEST(LinuxShell, NarrowWindowsCollapseTheRailAndDisableItsToggle) {
    TemporaryFolder home;
    Window window(home.path() / "preferences.json");
    auto railWidth = [&] {
        const auto tree = window.tree();
        const auto* rail = tree.find([](const UI::LaidOutNode& n) {
            return n.tag == "shellRail" || n.tag == "shellRail.collapsed";
        });
        return rail->frame.width;
    };
    EXPECT_DOUBLE_EQ(railWidth(), 248);

    window.resize(1023.5, 800);
    EXPECT_DOUBLE_EQ(railWidth(), 64);
    EXPECT_EQ(window.tree().findTag("railToggle")->help, text("rail.toggle.narrow"));
    window.click("railToggle");
    EXPECT_EQ(window.preferences->boolValue(railCollapsedKey), std::nullopt)
        << "a disabled toggle stores nothing";

    window.resize(1024, 800);
    EXPECT_DOUBLE_EQ(railWidth(), 248);
    window.click("railToggle");
    EXPECT_EQ(window.preferences->boolValue(railCollapsedKey), true);
    EXPECT_DOUBLE_EQ(railWidth(), 64);
    EXPECT_EQ(window.tree().findTag("railItemTitle"), nullptr) << "collapsed rows show icons";
    const auto tree = window.tree();
    const auto* workspace = tree.findTag("workspacePanel");
    EXPECT_DOUBLE_EQ(workspace->frame.minX(), 64);
}

// The shell's pictures: the window frame in both appearances, idle and recording, over a
// placeholder, an empty and a degraded page, and with the rail collapsed.
struct Scene {
    const char* name;
    UI::View view;
};

UI::View shellView(std::shared_ptr<NavigationModel> model, bool collapsed, bool recording) {
    LinuxShell shell(model, UI::Binding<ThemePreference>::constant(ThemePreference::system),
                     UI::Binding<bool>::constant(collapsed),
                     MainWindow::placeholderComposition(model));
    if (!recording)
        return UI::View(shell);
    // A fake flow: a meeting recording, seen from another destination.
    shell.recordControlTarget = [] {
        return std::optional<TopBar::RecordControlTarget>(
            TopBar::RecordControlTarget{TembraCore::MeetingFlowPhase::recording, false});
    };
    return UI::View(shell);
}

UI::View pageShell(std::shared_ptr<NavigationModel> model, UI::View page, bool dark) {
    return UI::GeometryReader([model, page, dark](UI::Size size) {
        TopBar bar;
        bar.breadcrumb = {"nav.section.workspace", "nav.meetings"};
        bar.onSearch = [] {};
        bar.onToggleTheme = [] {};
        bar.onStartRecording = [] {};
        bar.railToggle = TopBar::RailToggle{false, true, [] {}};
        bar.themeIsDark = dark;
        return LinuxShell::windowLayout(
            dark ? Theme::dark() : Theme::light(), size, ShellRailColumn(model, false), 248, bar,
            UI::View(PageContainer(PageContainer::Mode::page(720, 56), true, false,
                                   [&] { return std::vector<UI::View>{page}; })));
    });
}

TEST(LinuxShellPictures, WindowFramesInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_SHELL_PNG_DIR");
    auto model = std::make_shared<NavigationModel>();
    model->setSelection(Destination::meetings);
    model->badges.set({{Destination::actionItems, 4}});
    const UI::View empty =
        EmptyState(IconName::video, {"nav.meetings", {}}, {"nav.placeholder.body", {}}, false,
                   StateAction{{"topbar.action.record", {}}, [] {}}, TembraButton::Role::primary,
                   IconName::mic, std::nullopt);
    const UI::View degraded =
        DegradedState(IconName::warn, {"shell.failed.title", {}}, {"shell.failed.body", {}}, false,
                      StateAction{{"shell.failed.retry", {}}, [] {}}, TembraButton::Role::primary);
    for (const auto scheme : {UI::ColorScheme::light, UI::ColorScheme::dark}) {
        const bool dark = scheme == UI::ColorScheme::dark;
        const Scene scenes[] = {
            {"idle", shellView(model, false, false)},
            {"recording", shellView(model, false, true)},
            {"empty", pageShell(model, empty, dark)},
            {"degraded", pageShell(model, degraded, dark)},
            {"collapsed", shellView(model, true, true)},
        };
        for (const Scene& scene : scenes) {
            SCOPED_TRACE(scene.name);
            Async::ManualClock clock;
            UI::HostingWidget widget(tembraDesignSystem(scene.view), nullptr, &clock);
            applyAppearance(widget.host(), {scheme, false}, ThemePreference::system);
            widget.resize(1440, 900);
            widget.render(1);
            clock.advance(std::chrono::seconds(1));
            const QImage image = widget.render(1);
            ASSERT_FALSE(image.isNull());
            const auto tree = widget.host().inspect();
            const bool recording =
                std::string(scene.name) == "recording" || std::string(scene.name) == "collapsed";
            EXPECT_EQ(tree.findTag("topBarEdge.hot") != nullptr, recording) << "the critical edge";
            const std::string name = std::string("shell-") + scene.name + "-" +
                                     (scheme == UI::ColorScheme::dark ? "dark" : "light") + ".png";
            const auto path = keep != nullptr ? std::filesystem::path(keep) / name
                                              : std::filesystem::temp_directory_path() /
                                                    (std::to_string(::getpid()) + "-" + name);
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 10000u);
            if (keep == nullptr)
                std::filesystem::remove(path);
        }
    }
}

}  // namespace TembraApp::linux_shell_test
