#pragma once

// The grouped-content look: a rounded, bordered card that can lift under the pointer, the title row
// of a card, and the small upper-case label that names a section.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct Card final : UI::CompositeView {
    enum class Variant { base, padLg, flush, hero };

    Card(Variant variant, bool hoverLift, UI::View content)
        : variant(variant), hoverLift(hoverLift), content(std::move(content)) {}

    Variant variant;
    bool hoverLift;
    UI::View content;

    static double inset(Variant variant);
    static double cornerRadius(Variant variant);
    UI::View body(UI::Context& context) const override;
};

struct CardHead final : UI::CompositeView {
    CardHead(LocalizedKey title, double bottomPadding, UI::View trailing = UI::EmptyView())
        : title(std::move(title)), bottomPadding(bottomPadding), trailing(std::move(trailing)) {}

    LocalizedKey title;
    double bottomPadding;
    UI::View trailing;

    UI::View body(UI::Context& context) const override;
};

struct Eyebrow final : UI::CompositeView {
    explicit Eyebrow(LocalizedKey key) : text(DisplayText::catalog(std::move(key))) {}
    explicit Eyebrow(DisplayText text) : text(std::move(text)) {}

    DisplayText text;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
