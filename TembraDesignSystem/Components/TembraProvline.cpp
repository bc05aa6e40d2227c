#include "TembraDesignSystem/Components/TembraProvline.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace provline_detail {

std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace provline_detail

std::vector<TembraProvline::Segment> TembraProvline::segments(const std::string& sentence) {
    static const std::string marker = "**";
    std::vector<Segment> result;
    std::size_t start = 0;
    std::size_t index = 0;
    while (true) {
        const auto found = sentence.find(marker, start);
        const auto end = found == std::string::npos ? sentence.size() : found;
        std::string text = provline_detail::trimSpacesAndTabs(sentence.substr(start, end - start));
        if (!text.empty()) {
            result.push_back({static_cast<int>(result.size()), std::move(text), index % 2 == 1});
        }
        if (found == std::string::npos) {
            break;
        }
        start = found + marker.size();
        ++index;
    }
    return result;
}

UI::View TembraProvline::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> items;
    for (const auto& segment : segments(sentence)) {
        UI::FlexFrame line;
        line.minHeight = 18;
        items.push_back(UI::Text(segment.text)
                            .font(theme.font(12, segment.emphasised ? TembraWeight::bold
                                                                    : TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary))
                            .fixedSize(false, true)
                            .frame(line)
                            .tag(segment.emphasised ? "provlineBold" : "provlineText"));
    }
    const WrapLayout flow(8, 8, WrapLayoutSolver::LineAlignment::center,
                          WrapLayoutSolver::Justify::leading, 0);
    UI::AccessibilityInfo accessibility;
    std::string spoken;
    for (const auto& segment : segments(sentence)) {
        spoken += (spoken.empty() ? "" : " ") + segment.text;
    }
    accessibility.label = spoken;
    return UI::VStack(
               UI::HorizontalAlignment::leading, 0,
               {UI::Rectangle(toColor(theme.palette.lineSoft))
                    .frame(std::nullopt, 1)
                    .tag("provlineHairline"),
                flow(std::move(items)).padding(UI::EdgeInsets{16, 0, 0, 0}).tag("provlineFlow")})
        .accessibility(accessibility);
}

}  // namespace TembraDesignSystem
