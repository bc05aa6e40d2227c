// The component gallery window: every base component in the light and the dark theme.

#include <QApplication>

#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Text.h"
#include "TembraDesignSystem/Theme/SystemAppearance.h"
#include "TembraDesignSystem/examples/GalleryView.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    UI::loadBundledFonts();
    UI::HostingWidget window(TembraDesignSystem::Gallery::galleryView());
    TembraDesignSystem::applyAppearance(window.host(), TembraDesignSystem::SystemAppearance::read(),
                                        TembraDesignSystem::ThemePreference::system);
    window.setWindowTitle("Tembra components");
    window.resize(static_cast<int>(TembraDesignSystem::Gallery::width),
                  static_cast<int>(TembraDesignSystem::Gallery::height));
    window.show();
    return QApplication::exec();
}
