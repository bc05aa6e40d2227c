#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/examples/GalleryView.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;

TEST(GalleryRenderTest, RendersBothThemesToAnImage) {
    UI::Testing::ensureOffscreenApplication();
    // The looping indicators are drawn frozen at a fixed virtual time.
    Async::ManualClock clock;
    UI::HostingWidget widget(Gallery::galleryView(), nullptr, &clock);
    widget.resize(static_cast<int>(Gallery::width), static_cast<int>(Gallery::height));
    widget.render(1);
    clock.advance(std::chrono::milliseconds(700));
    const QImage image = widget.render(1);
    ASSERT_FALSE(image.isNull());
    // The light half is drawn on the light canvas, the dark half on the dark one.
    const QColor light = image.pixelColor(6, image.height() - 6);
    const QColor dark = image.pixelColor(image.width() - 6, image.height() - 6);
    EXPECT_EQ(light, QColor(0xF5, 0xF6, 0xF8));
    EXPECT_EQ(dark, QColor(0x13, 0x13, 0x15));

    const char* keep = std::getenv("TEMBRA_GALLERY_PNG");
    const auto path = keep != nullptr
                          ? std::filesystem::path(keep)
                          : std::filesystem::temp_directory_path() /
                                ("tembra-gallery-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
    EXPECT_GT(std::filesystem::file_size(path), 10000u);
    if (keep == nullptr) {
        std::filesystem::remove(path);
    }
}

}  // namespace
