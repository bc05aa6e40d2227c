#include "TembraDesignSystem/Stats/StatLine.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

StatLine::Part::Part(std::optional<std::string> count, std::string text,
                     std::optional<std::string> emphasis, StatLineTone tone) {
    if (count) {
        runs.push_back(Run::count(std::move(*count)));
    }
    runs.push_back(Run::plain(std::move(text)));
    if (emphasis) {
        runs.push_back(Run::emphasis({std::move(*emphasis), tone}));
    }
}

std::string StatLine::Part::id() const {
    std::string result;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            result += "|";
        }
        switch (runs[i].kind) {
            case Run::Kind::count:
                result += "b:";
                break;
            case Run::Kind::text:
                result += "t:";
                break;
            case Run::Kind::emphasis:
                result += "e:";
                break;
        }
        result += runs[i].text;
    }
    return result;
}

namespace stat_line_detail {

// Our text views hold one style each, so a part is its runs side by side on one line; the space
// before every run after the first belongs to that run and takes its style.
UI::View partText(const StatLine::Part& part, const Theme& theme) {
    std::vector<UI::View> runs;
    for (std::size_t i = 0; i < part.runs.size(); ++i) {
        const auto& run = part.runs[i];
        UI::View text = UI::Text((i > 0 ? " " : "") + run.text).lineLimit(1);
        switch (run.kind) {
            case StatLine::Run::Kind::count:
                text = text.font(theme.tabularFont(13, TembraWeight::semibold))
                           .foregroundColor(toColor(theme.palette.ink));
                break;
            case StatLine::Run::Kind::text:
                break;
            case StatLine::Run::Kind::emphasis:
                text = text.foregroundColor(toColor(run.tone == StatLineTone::critical
                                                        ? theme.palette.critical
                                                        : theme.palette.caution));
                break;
        }
        runs.push_back(text.tag("statLineRun"));
    }
    std::string spoken;
    for (std::size_t i = 0; i < part.runs.size(); ++i) {
        spoken += (i > 0 ? " " : "") + part.runs[i].text;
    }
    UI::AccessibilityInfo accessibility;
    accessibility.label = spoken;
    return UI::HStack(UI::VerticalAlignment::center, 0, std::move(runs))
        .accessibility(accessibility)
        .tag("statLinePart");
}

}  // namespace stat_line_detail

UI::View StatLine::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> items;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i >= 1) {
            items.push_back(UI::View(StatLineSeparator()).tag("statLineDot"));
        }
        items.push_back(stat_line_detail::partText(parts[i], theme));
    }
    const WrapLayout layout(8, 4, WrapLayoutSolver::LineAlignment::center,
                            WrapLayoutSolver::Justify::leading, 0);
    return layout(std::move(items))
        .font(theme.tabularFont(13, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkSecondary));
}

UI::View StatLineSeparator::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::AccessibilityInfo hidden;
    hidden.hidden = true;
    return UI::Text("\u00B7")
        .foregroundColor(toColor(theme.palette.inkTertiary.withOpacity(0.6)))
        .accessibility(hidden);
}

}  // namespace TembraDesignSystem
