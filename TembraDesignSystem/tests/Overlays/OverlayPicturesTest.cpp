#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Menus/TembraContextMenu.h"
#include "TembraDesignSystem/Menus/TembraMenuItemRow.h"
#include "TembraDesignSystem/Notices/NoticeHoverState.h"
#include "TembraDesignSystem/Notices/TembraNoticeCard.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/Select/SelectPanelChrome.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace overlay_pictures_test {

using namespace TembraDesignSystem;

UI::Binding<bool> alwaysShown() {
    return UI::Binding<bool>::constant(true);
}

UI::View trigger(const Theme& theme, std::string title, double width) {
    return UI::HStack(UI::VerticalAlignment::center, 6,
                      {UI::Text(std::move(title))
                           .font(theme.font(13, TembraWeight::medium))
                           .foregroundColor(toColor(theme.palette.ink)),
                       UI::Spacer(),
                       UI::View(TembraIcon(IconName::chevupdown, 12, 1.5))
                           .foregroundColor(toColor(theme.palette.inkTertiary))})
        .padding(UI::EdgeInsets{0, 10, 0, 10})
        .frame(width, 30)
        .background(UI::RoundedRectangle(8, toColor(theme.palette.surface)))
        .overlay(UI::ShapeView({UI::ShapeKind::roundedRectangle, 8}, std::nullopt,
                               toColor(theme.palette.line), 1, true));
}

UI::View optionRows(const Theme& theme, int count, int selected, int highlighted) {
    std::vector<UI::View> rows;
    const char* names[] = {"Every day",       "Weekdays",    "Every week",
                           "Every two weeks", "Every month", "Every year"};
    for (int i = 0; i < count; ++i) {
        if (i == 3) {
            rows.push_back(SelectPanelDivider());
        }
        rows.push_back(SelectPanelRow(
            i == selected, i == highlighted, [] {},
            UI::Text(std::string(names[i % 6]) + (count > 6 ? " " + std::to_string(i) : ""))
                .font(theme.font(13, TembraWeight::regular))
                .foregroundColor(toColor(theme.palette.ink)),
            i == selected ? UI::View(TembraIcon(IconName::check, 14, 1.5))
                                .foregroundColor(toColor(theme.palette.inkTertiary))
                          : UI::EmptyView()));
    }
    return UI::VStack(UI::HorizontalAlignment::leading, 2, std::move(rows)).padding(6);
}

// A select's panel under its trigger, and a tall panel capped between two short rooms.
UI::View panelsScene(const Theme& theme) {
    auto option = anchoredPanel(
        trigger(theme, "Every week", 200), alwaysShown(), TembraAnchoredPanelLayout::Edge::bottom,
        4, std::nullopt, [theme] {
            return UI::View(SelectPanelChrome(optionRows(theme, 6, 2, 4), 160, 200,
                                              SelectPanelWidth::matchesTrigger, 320, true));
        });
    struct Capped final : UI::CompositeView {
        Theme theme;
        UI::View body(UI::Context& context) const override {
            auto offset = context.state<double>("offset", 0);
            return SelectPanelChrome(UI::ScrollView(optionRows(theme, 14, 0, 1), offset), 180, 0,
                                     SelectPanelWidth::fitsContent, 320, true);
        }
    };
    Capped capped;
    capped.theme = theme;
    auto cappedControl = anchoredPanel(trigger(theme, "Capped", 160), alwaysShown(),
                                       TembraAnchoredPanelLayout::Edge::bottom, 4, std::nullopt,
                                       [capped] { return UI::View(capped); });
    return UI::HStack(
        UI::VerticalAlignment::top, 0,
        {anchoredPanelHost(option.padding(20).frame(260, 320, UI::Alignment::topLeading())),
         anchoredPanelHost(cappedControl.padding(UI::EdgeInsets{130, 20, 0, 0})
                               .frame(240, 320, UI::Alignment::topLeading()))});
}

UI::View menusScene(const Theme& theme) {
    using Role = ContextMenuItem::Role;
    std::vector<ContextMenuItem> items{
        ContextMenuItem("Rename", IconName::pencil),
        ContextMenuItem("Pin to top", IconName::pin, Role::standard, true),
        ContextMenuItem("Copy link", IconName::link),
        ContextMenuItem("Export", IconName::download, Role::standard, false, 1),
        ContextMenuItem("Move to trash", IconName::trash, Role::destructive, false, 1)};
    auto area = tembraContextPanel(UI::Text("Right-click here")
                                       .foregroundColor(toColor(theme.palette.inkTertiary))
                                       .frame(260, 320, UI::Alignment::topLeading())
                                       .padding(0)
                                       .tag("menuArea"),
                                   [items](std::function<void()> dismiss) {
                                       return UI::View(TembraContextMenuPanel(dismiss, items));
                                   });
    auto row = [&](std::string title, TembraMenuItemRole role, bool selected, IconName icon) {
        return UI::View(TembraMenuItemRow(
            TembraMenuItemRegister::shell, TembraMenuItemDensity::single, role, selected, [] {},
            UI::HStack(UI::VerticalAlignment::center, 8,
                       {UI::View(TembraIcon(icon, 14, 1.5)), UI::Text(std::move(title))})));
    };
    auto shell = shellMenuPanel(
        UI::VStack(UI::HorizontalAlignment::leading, 0,
                   {ShellMenuLabel("Signed in as sam.rivera@example.org"),
                    row("Sam Rivera", TembraMenuItemRole::standard, true, IconName::user),
                    row("Lab account", TembraMenuItemRole::standard, false, IconName::courses),
                    ShellMenuSeparator(), ShellMenuLabel("Mode"),
                    row("Meetings", TembraMenuItemRole::standard, false, IconName::meetings),
                    ShellMenuSeparator(),
                    row("Sign out", TembraMenuItemRole::destructive, false, IconName::signout)}),
        240);
    return UI::HStack(UI::VerticalAlignment::top, 20,
                      {anchoredPanelHost(area), shell.padding(UI::EdgeInsets{10, 0, 0, 0})});
}

UI::View noticesScene() {
    auto card = [](std::optional<NoticeDress> dress, bool engaged) {
        TembraNoticeCard notice;
        notice.lead = TembraNoticeCard::Countdown{42, 0.3};
        notice.title = "Weekly design review";
        notice.meta = NoticeMeta{"Recording stops ", "in 42 s"};
        notice.bodyLine = LocalizedKey{"search.placeholder", {}};
        notice.footnote = "Nobody has spoken for two minutes.";
        notice.primary = TembraNoticeCard::Action{
            {"topbar.action.record", {}}, IconName::mic, std::nullopt, [] {}};
        notice.quiet = TembraNoticeCard::Action{
            {"confirm.typed.cancel", {}}, std::nullopt, std::nullopt, [] {}};
        notice.overflow = TembraNoticeCard::Overflow{{"search.clear", {}}, {}};
        notice.close = TembraNoticeCard::Close{{"search.clear", {}}, [] {}};
        notice.deadline = TembraNoticeCard::Deadline{42, 0.3, 60};
        auto hover = std::make_shared<NoticeHoverState>(engaged);
        return UI::View(notice)
            .environment<TembraNoticeDressKey>(dress)
            .environment<TembraNoticeHoveredKey>(hover)
            .padding(UI::EdgeInsets{16, 16, 30, 16});
    };
    TembraNoticeCard mark;
    mark.title = "Standup with the platform team starts soon";
    mark.primary =
        TembraNoticeCard::Action{{"topbar.action.record", {}}, std::nullopt, std::nullopt, [] {}};
    return UI::VStack(UI::HorizontalAlignment::leading, 0,
                      {card(NoticeDress::charcoal, true), card(NoticeDress::light, false),
                       UI::View(mark).padding(16)});
}

UI::View scenes(const Theme& theme) {
    auto content = UI::HStack(UI::VerticalAlignment::top, 0,
                              {UI::VStack(UI::HorizontalAlignment::leading, 0,
                                          {panelsScene(theme), menusScene(theme)}),
                               noticesScene()})
                       .frame(940, 660, UI::Alignment::topLeading())
                       .background(UI::Fill(toColor(theme.palette.canvas)));
    return applyTheme(content, theme);
}

TEST(OverlayPicturesTest, PanelsMenusAndNoticesInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_OVERLAY_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(scenes(*theme), nullptr, &clock);
        widget.resize(940, 660);
        widget.render(1);
        EXPECT_TRUE(widget.host().secondaryClick({60, 420}));
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        widget.render(1);
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());
        const auto tree = widget.host().inspect();
        EXPECT_NE(tree.findText("Move to trash"), nullptr);
        EXPECT_EQ(
            tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "noticeDeadlineMeter"; })
                .size(),
            2u);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("overlays-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-overlays-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

}  // namespace overlay_pictures_test
