#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>

#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace {

using namespace UI;

TEST(HostingTest, HostedWidgetsSitAtTheirNodeAndOverlaysPaintAboveThem) {
    Testing::ensureOffscreenApplication();
    QLineEdit* edit = nullptr;
    PlatformViewRecipe recipe;
    recipe.make = [&edit](QWidget* parent) -> QWidget* {
        edit = new QLineEdit(parent);
        return edit;
    };
    recipe.update = [](QWidget* widget) { static_cast<QLineEdit*>(widget)->setText("typed"); };
    auto field = PlatformView(recipe, [](ProposedSize) { return Size{120, 24}; }).tag("field");
    auto badge = Fill({1, 0, 0, 1}).frame(10, 10).drawsAboveHostedViews();
    HostingWidget widget(VStack(HorizontalAlignment::center, 0, {field.overlay(badge)}));
    widget.resize(200, 100);
    const QImage image = widget.render(1);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(40, 38, 120, 24));
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_EQ(image.pixelColor(100, 50), QColor(255, 0, 0));
}

// The first column of a rendering that holds ink (a dark pixel), or -1.
int hostingTestFirstInkColumn(const QImage& image) {
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y).lightness() < 128) {
                return x;
            }
        }
    }
    return -1;
}

// A line cut short keeps its leading space: a snippet drawn in runs ("budget", then " for the
// review...") must not read "budgetfor".
TEST(HostingTest, ALineCutShortKeepsItsLeadingSpace) {
    Testing::ensureOffscreenApplication();
    const auto firstInk = [](const std::string& text) {
        auto line = Text(text).foregroundColor({0, 0, 0, 1}).lineLimit(1).frame(70, std::nullopt);
        HostingWidget widget(
            line.frame(120, 40, Alignment::topLeading()).background(Fill({1, 1, 1, 1})));
        widget.resize(120, 40);
        return hostingTestFirstInkColumn(widget.render(1));
    };
    const int plain = firstInk("for the review of the quarterly budget");
    const int spaced = firstInk(" for the review of the quarterly budget");
    ASSERT_GE(plain, 0);
    EXPECT_GE(spaced, plain + 2) << "the leading space was dropped";
}

void hostingTestSendPress(QWidget& widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                          QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button,
                      modifiers);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), button,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(&widget, &release);
}

// Only the secondary button reaches a secondary handler, at the point in the view's own space;
// Ctrl with the primary button is a primary click and passes through it to the view below.
TEST(HostingTest, OnlyTheSecondaryButtonReachesSecondaryHandlers) {
    Testing::ensureOffscreenApplication();
    int taps = 0;
    std::vector<Point> secondary;
    auto below = Fill({}).frame(100, 60).onTapGesture([&] { ++taps; });
    auto catcher = Fill(Color::clear()).onSecondaryClick([&](Point p) { secondary.push_back(p); });
    HostingWidget widget(VStack(HorizontalAlignment::leading, 0, {below.overlay(catcher)})
                             .frame(200, 100, Alignment::topLeading()));
    widget.resize(200, 100);
    widget.render(1);
    hostingTestSendPress(widget, Qt::RightButton, Qt::NoModifier, {30, 20});
    hostingTestSendPress(widget, Qt::LeftButton, Qt::ControlModifier, {30, 20});
    hostingTestSendPress(widget, Qt::LeftButton, Qt::NoModifier, {30, 20});
    ASSERT_EQ(secondary.size(), 1u);
    EXPECT_EQ(secondary.front(), (Point{30, 20}));
    EXPECT_EQ(taps, 2);
}

}  // namespace
