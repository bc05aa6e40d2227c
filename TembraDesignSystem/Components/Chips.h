#pragma once

// Small inline labels: a chip with optional dot, icon, count and remove button; a count chip; and a
// filter chip with on and hover states.

#include <functional>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

struct Chip final : UI::CompositeView {
    Chip(DisplayText text, std::optional<TokenColor> dotColor = std::nullopt,
         std::optional<IconName> icon = std::nullopt, bool accent = false,
         std::optional<long long> count = std::nullopt, std::function<void()> onRemove = {})
        : text(std::move(text)),
          dotColor(dotColor),
          icon(icon),
          accent(accent),
          count(count),
          onRemove(std::move(onRemove)) {}
    Chip(LocalizedKey key, std::optional<TokenColor> dotColor = std::nullopt,
         std::optional<IconName> icon = std::nullopt, bool accent = false,
         std::optional<long long> count = std::nullopt, std::function<void()> onRemove = {})
        : Chip(DisplayText::catalog(std::move(key)), dotColor, icon, accent, count,
               std::move(onRemove)) {}

    DisplayText text;
    std::optional<TokenColor> dotColor;
    std::optional<IconName> icon;
    bool accent;
    std::optional<long long> count;
    std::function<void()> onRemove;

    UI::View body(UI::Context& context) const override;
};

struct CountChip final : UI::CompositeView {
    CountChip(long long count, std::optional<LocalizedKey> accessibilityLabel = std::nullopt)
        : count(count), accessibilityLabel(std::move(accessibilityLabel)) {}

    long long count;
    std::optional<LocalizedKey> accessibilityLabel;

    UI::View body(UI::Context& context) const override;
};

struct FilterChip final : UI::CompositeView {
    FilterChip(DisplayText text, bool isOn, std::optional<IconName> icon = std::nullopt)
        : text(std::move(text)), isOn(isOn), icon(icon) {}

    DisplayText text;
    bool isOn;
    std::optional<IconName> icon;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
