#include "Platform/UI/Testing/OffscreenApplication.h"

#include <QApplication>

#include "Platform/UI/Text.h"

namespace UI::Testing {

void ensureOffscreenApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    loadBundledFonts();
}

}  // namespace UI::Testing
