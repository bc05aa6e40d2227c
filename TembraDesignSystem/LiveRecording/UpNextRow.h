#pragma once

// The next meeting as one clickable card: the calendar colour as a bar, the title over its when
// text, and a record pill. The whole card runs `action`.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraCore/Calendar/EventHue.h"

namespace TembraDesignSystem {

struct UpNextRow final : UI::CompositeView {
    // `primary` fills the record pill; `secondary` outlines it.
    enum class Mark { primary, secondary };

    UpNextRow(std::string title, std::string whenText, std::optional<TembraCore::EventHue> hue,
              Mark mark, std::optional<std::string> help, std::optional<std::string> a11yLabel,
              std::function<void()> action)
        : title(std::move(title)),
          whenText(std::move(whenText)),
          hue(hue),
          mark(mark),
          help(std::move(help)),
          a11yLabel(std::move(a11yLabel)),
          action(std::move(action)) {}

    std::string title;     // verbatim
    std::string whenText;  // verbatim, made by the caller
    std::optional<TembraCore::EventHue> hue;
    Mark mark;
    std::optional<std::string> help;       // tooltip; none: no tooltip
    std::optional<std::string> a11yLabel;  // replaces the spoken label; none: the row's texts
    std::function<void()> action;          // main actor, once per click

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
