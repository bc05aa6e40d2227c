#pragma once

// The chrome of the cards stacked in the live pane: a titled card whose title row collapses and
// expands its body, and the short paragraph a card shows while it has nothing to list yet.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct LiveBentoCard final : UI::CompositeView {
    LiveBentoCard(LocalizedKey title, UI::Binding<bool> collapsed, bool grows,
                  std::function<UI::View()> content)
        : title(std::move(title)),
          collapsed(std::move(collapsed)),
          grows(grows),
          content(std::move(content)) {}

    LocalizedKey title;
    // Owned by the caller; the card only flips it when its title row is activated.
    UI::Binding<bool> collapsed;
    // While expanded, the card takes every point of height its column offers.
    bool grows;
    // Builds the body; called only while the card is expanded.
    std::function<UI::View()> content;

    static constexpr double cornerRadius = 12;
    static constexpr double titleSize = 11;
    static constexpr double titleTracking = 0.66;
    // Seconds a collapse or expansion takes, unless motion is reduced.
    static constexpr double toggleDuration = 0.18;

    UI::View body(UI::Context& context) const override;

  private:
    UI::View titleRow(UI::Context& context, bool isCollapsed) const;
};

struct LiveCardInlineEmpty final : UI::CompositeView {
    LiveCardInlineEmpty(LocalizedKey title, LocalizedKey message)
        : title(std::move(title)), message(std::move(message)) {}

    LocalizedKey title;
    LocalizedKey message;

    // The paragraph: the title, ". " (never localised), then the message.
    std::string text() const;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
