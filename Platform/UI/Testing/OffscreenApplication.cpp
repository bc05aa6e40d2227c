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
    // Never destroyed: a static application would be torn down among the exit handlers after
    // Qt's own thread storage, and crash the test process after its tests passed.
    new QApplication(argc, argv);
    loadBundledFonts();
}

}  // namespace UI::Testing
