#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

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

}  // namespace
