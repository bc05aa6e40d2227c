#pragma once

// The frame of a screen's content in the window's content area: a left-aligned reading column or
// the full width, 40-point side margins and 64 points below, optionally scrolling and optionally
// laid out lazily. Screens choose the mode and both flags; nothing has a default.

#include <functional>
#include <vector>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct PageContainer final : UI::CompositeView {
    struct Mode {
        enum class Kind { page, wide };
        Kind kind = Kind::wide;
        double maxWidth = 0;  // points, `page` only
        double topInset = 0;  // points, `page` only

        static Mode page(double maxWidth, double topInset) {
            return {Kind::page, maxWidth, topInset};
        }
        static Mode wide() { return {}; }
        friend bool operator==(const Mode& a, const Mode& b) {
            return a.kind == b.kind &&
                   (a.kind == Kind::wide || (a.maxWidth == b.maxWidth && a.topInset == b.topInset));
        }
    };

    static constexpr double sideMargin = 40;
    static constexpr double bottomMargin = 64;
    static constexpr double wideTopMargin = 24;

    // `content` is called once, here; its views are the page's rows.
    PageContainer(Mode mode, bool scrolls, bool isLazy,
                  const std::function<std::vector<UI::View>()>& content)
        : mode(mode), scrolls(scrolls), isLazy(isLazy), content(content()) {}

    Mode mode;
    bool scrolls;
    bool isLazy;
    std::vector<UI::View> content;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
