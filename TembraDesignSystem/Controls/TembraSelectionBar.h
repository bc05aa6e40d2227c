#pragma once

// A compact horizontal bar of small action buttons that a screen floats over or beside a
// selection: a light card of flat buttons (`overlay`), or a dark rounded bar of floating-chrome
// buttons (`floatingChrome`). It keeps no data and never positions itself.

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/SystemFont.h"

namespace TembraDesignSystem {

struct TembraSelectionBar final : UI::CompositeView {
    enum class Dress { floatingChrome, overlay };

    struct Glyph {
        struct Icon {
            IconName name;
        };
        // A short text set in the style the act applies.
        struct Text {
            LocalizedKey key;
            TembraWeight weight = TembraWeight::regular;
            bool italic = false;
            bool strikethrough = false;
            bool mono = false;
        };
        struct Labelled {
            LocalizedKey key;
            std::optional<IconName> icon;
        };
        std::variant<Icon, Text, Labelled> value;

        static Glyph icon(IconName name) { return {Icon{name}}; }
        static Glyph text(LocalizedKey key, TembraWeight weight, bool italic, bool strikethrough,
                          bool mono) {
            return {Text{std::move(key), weight, italic, strikethrough, mono}};
        }
        static Glyph labelled(LocalizedKey key, std::optional<IconName> icon) {
            return {Labelled{std::move(key), icon}};
        }
    };

    struct Act {
        Act(Glyph glyph, LocalizedKey accessibilityKey, bool isOn, std::function<void()> action)
            : glyph(std::move(glyph)),
              accessibilityKey(std::move(accessibilityKey)),
              isOn(isOn),
              action(std::move(action)) {}
        Glyph glyph;
        // Label and tooltip; in the floating-chrome dress also the title of icon and text glyphs.
        LocalizedKey accessibilityKey;
        bool isOn;
        std::function<void()> action;
    };

    struct Separator {};
    using Item = std::variant<Act, Separator>;

    TembraSelectionBar(Dress dress, LocalizedKey accessibilityKey, std::vector<Item> items)
        : dress(dress), accessibilityKey(std::move(accessibilityKey)), items(std::move(items)) {}

    Dress dress;
    LocalizedKey accessibilityKey;
    std::vector<Item> items;  // left to right; identified by position

    UI::View body(UI::Context& context) const override;
};

struct SelectionBarOverlayColors {
    TokenColor ink;
    TokenColor fill;
    friend bool operator==(const SelectionBarOverlayColors&,
                           const SelectionBarOverlayColors&) = default;
};
SelectionBarOverlayColors selectionBarOverlayColors(const Palette& palette, bool isOn,
                                                    bool hovering);

}  // namespace TembraDesignSystem
