#pragma once

// Test binaries that measure text or render need a QApplication: made once, on the offscreen
// platform, with the bundled fonts loaded.

namespace UI::Testing {
void ensureOffscreenApplication();
}
