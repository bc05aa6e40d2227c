#pragma once

// Helpers for view tests: an offscreen application, a host around a view, and look-ups in the
// inspected tree.

#include <memory>
#include <string>

#include "Platform/Async/Clock.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem::Testing {

// Virtual time for every host made here: animations move only when a test settles them.
inline Async::ManualClock& clock() {
    static Async::ManualClock shared;
    return shared;
}

// Lets every running transition finish.
inline void settle() {
    clock().advance(std::chrono::seconds(1));
}

inline std::unique_ptr<UI::ViewHost> host(UI::View view, UI::Size size = {400, 300},
                                          Async::Clock* testClock = nullptr) {
    UI::Testing::ensureOffscreenApplication();
    return std::make_unique<UI::ViewHost>(std::move(view), size,
                                          testClock != nullptr ? testClock : &clock());
}

// The inspected tree once transitions have finished.
inline UI::LaidOutNode settled(UI::ViewHost& host) {
    host.update();
    settle();
    return host.inspect();
}

// The fill of the first shape below the first node of `kind` inside `node`.
inline std::optional<UI::Color> washFill(const UI::LaidOutNode& node,
                                         const std::string& kind = "WashLayer") {
    const auto* wash = node.find([&](const UI::LaidOutNode& n) { return n.kind == kind; });
    if (wash == nullptr) {
        return std::nullopt;
    }
    const auto* shape = wash->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
    return shape != nullptr ? shape->fill : std::nullopt;
}

inline UI::Color color(const TokenColor& token) {
    return toColor(token);
}

}  // namespace TembraDesignSystem::Testing
